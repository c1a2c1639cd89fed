#pragma once
// The language resource manager. Every module keeps its user-visible texts in language
// modules, one per module and language, found through the registry: under the
// application's key, a sub-key per installed language holds one value per resource
// object, the path of that object's module for the language; the value of the same name
// directly under the key is its start-up path. Resource objects stand for one loadable
// module or file each; the manager switches all of them to another language at once, all
// or nothing, and the scoped switch VexiRmResource makes one object's module the
// framework's current resource module while a text is loaded.

#include "platform/mfc/app.h"
#include "platform/mfc/collections.h"
#include "platform/registry.h"
#include "strings/vexi_rm_cstring.h"

class VexiRmResourceObject;

// Where languages and module paths come from. Shared by hand-made reference counts: each
// holder takes a reference and lets it go with SafeDelete.
class VEXI_RM_API VexiRmInformation {
public:
    // A root path that is not empty gets a final backslash when it lacks one.
    VexiRmInformation(const VexiCString& key, const VexiCString& rootPath, const VexiCString& language);

    virtual void Create();
    virtual void SafeDelete();
    virtual int WriteValue(const VexiCString& language, const VexiCString& name, const VexiCString& value) = 0;
    virtual VexiCString ReadValue(const VexiCString& language, const VexiCString& name) = 0;
    // Appends heap VexiCStrings, which the list's holder owns.
    virtual int GetLanguageList(CPtrList* list) = 0;
    virtual VexiCString GetCurrentLanguage() = 0;

protected:
    virtual ~VexiRmInformation();

public:
    VexiRmInformation* reference();
    VexiCString GetCurrentLanguageName() const { return m_currentLanguage; }
    void SetCurrentLanguageName(const VexiCString& language) { m_currentLanguage = language; }
    int AutoLoad() const { return m_autoLoad; }
    void SetAutoLoad(int autoLoad) { m_autoLoad = autoLoad; }
    // A relative path (one leading backslash dropped) below the root path; a path with a
    // drive, an absolute path of this system, or any path under an empty root unchanged.
    VexiCString ExpandPath(const VexiCString& path) const;
    // 1 for a file whose status can be read and that is no folder.
    int FileExist(const VexiCString& path) const;

protected:
    int m_references = 0;
    VexiCString m_key;
    VexiCString m_rootPath;
    VexiCString m_currentLanguage;
    int m_autoLoad = 0;
};

class VEXI_RM_API VexiRmInformationRegistry : public VexiRmInformation {
public:
    VexiRmInformationRegistry(HKEY rootKey, const VexiCString& key, const VexiCString& rootPath,
                              const VexiCString& language);

    int WriteValue(const VexiCString& language, const VexiCString& name, const VexiCString& value) override;
    VexiCString ReadValue(const VexiCString& language, const VexiCString& name) override;
    int GetLanguageList(CPtrList* list) override;
    VexiCString GetCurrentLanguage() override;

protected:
    ~VexiRmInformationRegistry() override;

private:
    int GetRegistryString(const VexiCString& keyPath, const VexiCString& name, VexiCString& out);
    int SetRegistryString(const VexiCString& keyPath, const VexiCString& name, const VexiCString& value);

    HKEY m_rootKey;
};

// Something that follows a resource object when its module changes.
class VEXI_RM_API VexiRmObject {
public:
    VexiRmObject();
    virtual ~VexiRmObject();
    virtual int SwitchResource() = 0;

    VexiRmResourceObject* GetObjectOwner() const { return m_owner; }
    void SetObjectOwner(VexiRmResourceObject* owner) { m_owner = owner; }

protected:
    VexiRmResourceObject* m_owner = nullptr;
};

// The application's help file: named after its owner's current file.
class VEXI_RM_API VexiRmApplicationHelpfile : public VexiRmObject {
public:
    explicit VexiRmApplicationHelpfile(CWinApp* application);
    ~VexiRmApplicationHelpfile() override;
    int SwitchResource() override;

private:
    CWinApp* m_application;
};

class VEXI_RM_API VexiRmResourceObject {
public:
    explicit VexiRmResourceObject(const VexiCString& name);
    virtual ~VexiRmResourceObject();
    // Loads the start-up module; run when the object is attached to the manager.
    virtual int Init();
    // Loads a candidate for path (state 1), kept pending until FinishLoad commits it or
    // CatchLoad drops it.
    virtual int TryLoad(const VexiRmCString& path) = 0;
    virtual int CatchLoad() = 0;
    virtual int FinishLoad() = 0;

    const VexiCString& GetName() const { return m_name; }
    const VexiCString& GetFileName() const { return m_fileName; }
    HINSTANCE GetResourceHandle() const { return m_resourceHandle; }
    // The object's own information, else the manager's (null without either).
    VexiRmInformation* Information() const;
    void AttachInformation(VexiRmInformation* information);
    // setOwner makes this object the child's owner, which then deletes it.
    void AddChildren(VexiRmObject* child, int setOwner);
    void byeBye(VexiRmObject* child);
    int SwitchChildren();

protected:
    // Frees a module of this object; the state tells the outcome (0 freed, 2 not).
    int freeModule(HINSTANCE module);
    // What the module kinds share about their pending module: loading the candidate for a
    // path (as a library, or as texts only; a missing file reported or not), dropping it
    // (freed or not) and committing it (the current module freed or not).
    int loadCandidate(HINSTANCE& pending, const VexiRmCString& path, bool dataOnly, bool reportMissing);
    int dropCandidate(HINSTANCE& pending, bool freeIt);
    int commitCandidate(HINSTANCE& pending, bool freeCurrent);

    VexiCString m_name;
    CPtrList m_children;
    VexiRmInformation* m_information = nullptr;
    int m_informationAttached = 0;
    VexiCString m_fileName;
    VexiCString m_pendingFileName;
    int m_loadState = 0;
    HINSTANCE m_resourceHandle = nullptr;
};

// A file (a help file, say) that follows the language; never a module.
class VEXI_RM_API VexiRmResourceObjectFile : public VexiRmResourceObject {
public:
    explicit VexiRmResourceObjectFile(const VexiCString& name);
    VexiRmResourceObjectFile(const VexiCString& name, const VexiCString& fileName);
    ~VexiRmResourceObjectFile() override;
    int TryLoad(const VexiRmCString& path) override;
    int CatchLoad() override;
    int FinishLoad() override;
};

// A module with code and default texts of its own; a language module is loaded as a
// library. A path equal to the object's name means the module itself, which is never
// freed.
class VEXI_RM_API VexiRmResourceObjectNormalDll : public VexiRmResourceObject {
public:
    VexiRmResourceObjectNormalDll(const VexiCString& name, HINSTANCE ownModule, HINSTANCE resourceHandle);
    ~VexiRmResourceObjectNormalDll() override;
    int TryLoad(const VexiRmCString& path) override;
    int CatchLoad() override;
    int FinishLoad() override;

private:
    HINSTANCE m_ownModule;
    HINSTANCE m_pendingHandle = nullptr;
};

// Texts only: each language module is loaded as a data file, no code runs.
class VEXI_RM_API VexiRmResourceObjectResourceDll : public VexiRmResourceObject {
public:
    explicit VexiRmResourceObjectResourceDll(const VexiCString& name);
    ~VexiRmResourceObjectResourceDll() override;
    int TryLoad(const VexiRmCString& path) override;
    int CatchLoad() override;
    int FinishLoad() override;

private:
    HINSTANCE m_pendingHandle = nullptr;
};

// The process-wide manager: the first one made is the one Instance answers.
class VEXI_RM_API VexiRmResourceManager {
public:
    VexiRmResourceManager();
    virtual ~VexiRmResourceManager();

    // Null, after message 28515, when no manager exists.
    static VexiRmResourceManager* Instance();

    void AttachInformation(VexiRmInformation* information);
    // Appends the object and answers its Init; 0 for null or an object already attached.
    int AttachResourceObject(VexiRmResourceObject* object, int unused = 0);
    // Removes the object (not deleted); null for an empty or unknown name.
    VexiRmResourceObject* DetachResourceObject(const VexiCString& name);
    VexiRmResourceObject* GetResourceObject(const VexiCString& name);
    VexiRmInformation* Information() const { return m_information; }
    VexiCString CurrentLanguage();
    // Every object to the language's module, or none: 1, or 0 with every object on its
    // previous module.
    int ChangeLanguage(const VexiCString& language);
    // The languages every information knows (heap strings the caller owns).
    int GetInstalledLanguageList(CPtrList* list);

    static VexiRmResourceManager* m_Instance;

private:
    friend class VexiRmResourceObject;
    int LeastCommonDenominator(CPtrList* a, CPtrList* b);
    void ClearStringList(CPtrList* list);
    void forget(VexiRmResourceObject* object);

    VexiRmInformation* m_information = nullptr;
    CPtrList m_objects;
};

// Makes a module the framework's current resource module until the object ends.
class VEXI_RM_API VexiRmResource {
public:
    explicit VexiRmResource(HINSTANCE module);
    // The named object's module; an unknown object (message 28504) or one without a
    // module (message 28506) leaves the current module as it is and handle() null.
    explicit VexiRmResource(const VexiCString& objectName);
    virtual ~VexiRmResource();
    HINSTANCE handle() const { return m_handle; }

private:
    HINSTANCE m_handle = nullptr;
    HINSTANCE m_previous;
};

extern "C" {
VEXI_RM_API int VexiRmInit(VexiRmInformation* information);
VEXI_RM_API void VexiRmExit();
VEXI_RM_API void AssertWithErrorMessage(int show, unsigned id);
VEXI_RM_API const char* vexiRmName();
VEXI_RM_API HINSTANCE vexiRmDllInstance();
}
