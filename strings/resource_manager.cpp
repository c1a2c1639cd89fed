/*
 * Moves a program's resource modules and files from one language to another. A manager holds named
 * resource objects, and an information source gives the path for a language and an object name. A
 * change has two phases: TryLoad stages a candidate per object, then either FinishLoad commits the
 * whole list or CatchLoad drops what was staged. m_loadState joins the phases: 1 means a candidate
 * is staged, 0 that nothing is pending, 2 that a load or a free failed. Children are switched
 * after the commit, while their object's module is the framework's current one.
 */
#include "strings/resource_manager.h"

#include "strings/text_bytes.h"

#include "platform/mbcs.h"
#include "platform/mfc/messages.h"
#include "platform/modules.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Ids in the library's string table: a name the manager does not hold, a file that is not there,
// and an object that has no module to switch to.
constexpr unsigned kObjectNotFound = 28504;
constexpr unsigned kFileNotFound = 28505;
constexpr unsigned kNoResourceModule = 28506;

using VexiTextBytes::u;

// Texts keep the original platform's backslashes; a file is opened under the native
// separator. Only backslash characters change, never a trail byte of that value.
std::string nativePath(const VexiCString& path)
{
    // Example: the text lang\de.dll is opened as lang/de.dll. The walk goes by whole characters,
    // so both bytes of a two-byte character are copied together.
    std::string native;
    for (const char* p = path; *p;) {
        const char* next = reinterpret_cast<const char*>(_mbsinc(u(p)));
        if (next - p == 1 && *p == '\\') {
            native += '/';
        } else {
            native.append(p, size_t(next - p));
        }
        p = next;
    }
    return native;
}

// Message id of this library's own texts with the text as its insert, in a box.
void showLibraryMessage(unsigned id, const char* insert)
{
    // If the format text cannot be loaded, no box appears and the caller goes on; the message has
    // no influence on a load's result.
    VexiCString format;
    if (!format.LoadStringA(vexiRmDllInstance(), id)) {
        return;
    }
    VexiCString message;
    message.FormatMessageA(static_cast<const char*>(format), insert);
    AfxMessageBox(message, MB_OK);
}

// GetNext moves p on before f sees the element, so f may delete the object it is given. The list's
// own nodes stay as they are; callers that delete must empty the list afterwards.
template <class T, class F>
void forEach(const CPtrList& list, F f)
{
    for (POSITION p = list.GetHeadPosition(); p;) {
        f(static_cast<T*>(const_cast<CPtrList&>(list).GetNext(p)));
    }
}

}  // namespace

// ---- Information -------------------------------------------------------------------

VexiRmInformation::VexiRmInformation(const VexiCString& key, const VexiCString& rootPath, const VexiCString& language)
    : m_key(key), m_rootPath(rootPath), m_currentLanguage(language)
{
    // An empty root stays empty, because ExpandPath takes that as the sign to leave paths as they
    // are. Adding a separator here would turn relative paths into rooted ones.
    if (m_rootPath.IsEmpty()) {
        return;
    }
    // The last character, found by stepping back over whole characters: a trail byte of a
    // backslash's value ends no folder.
    const char* start = m_rootPath;
    const char* last = CharPrevA(start, start + m_rootPath.GetLength());
    const bool separator = _mbsinc(u(last)) - u(last) == 1 && (*last == '\\' || *last == '/');
    if (!separator) {
        m_rootPath += '\\';
    }
}

VexiRmInformation::~VexiRmInformation() = default;

void VexiRmInformation::Create() {}

// Gives up one reference. With a count of 2 the first call lowers it to 1 and the second deletes
// the object, so it must come from new, and a caller must not use its pointer afterwards.
void VexiRmInformation::SafeDelete()
{
    if (m_references < 2) {
        delete this;
    } else {
        --m_references;
    }
}

// Returns the object itself so that a holder can count and store it in one expression; each call
// needs a matching SafeDelete.
VexiRmInformation* VexiRmInformation::reference()
{
    ++m_references;
    return this;
}

VexiCString VexiRmInformation::ExpandPath(const VexiCString& path) const
{
    // A drive, or on this system a path from the file system's root, is already whole.
    const bool whole = (path.GetLength() >= 2 && path[1] == ':') || path[0] == '/';
    if (m_rootPath.IsEmpty() || whole) {
        return path;
    }
    return m_rootPath + (path[0] == '\\' ? path.Mid(1) : path);
}

int VexiRmInformation::FileExist(const VexiCString& path) const
{
    struct stat status {};
    // The path is used as given, so a relative one must go through ExpandPath first. A folder
    // exists for stat but still gives 0, as a regular file is required.
    if (path.IsEmpty() || ::stat(nativePath(path).c_str(), &status) != 0) {
        return 0;
    }
    return S_ISREG(status.st_mode) ? 1 : 0;
}

// ---- Registry ----------------------------------------------------------------------

VexiRmInformationRegistry::VexiRmInformationRegistry(HKEY rootKey, const VexiCString& key,
                                                     const VexiCString& rootPath, const VexiCString& language)
    : VexiRmInformation(key, rootPath, language), m_rootKey(rootKey)
{
}

VexiRmInformationRegistry::~VexiRmInformationRegistry() = default;

int VexiRmInformationRegistry::GetRegistryString(const VexiCString& keyPath, const VexiCString& name, VexiCString& out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(m_rootKey, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and asks for the size alone; the second fetches the data
    // into a buffer of that size plus one zero byte.
    int ok = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
        // Whatever the value's type, its data is read as a text, and never past the size
        // it was stored with: a value without a NUL ends at its last byte.
        std::vector<char> data(size_t(size) + 1, '\0');
        ok = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) == ERROR_SUCCESS;
        // The output is written after a successful read and not otherwise, so on failure the
        // caller's string keeps its former text.
        if (ok) {
            out = VexiCString(data.data(), int(strnlen(data.data(), size)));
        }
    }
    RegCloseKey(key);
    return ok;
}

int VexiRmInformationRegistry::SetRegistryString(const VexiCString& keyPath, const VexiCString& name,
                                                 const VexiCString& value)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    char keyClass[] = "VexiRm";
    // Creates the key if it is missing and opens it if it exists, so a language can be written
    // before its key is there.
    if (RegCreateKeyExA(m_rootKey, keyPath, 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
        return 0;
    }
    // The length leaves out the terminating NUL, which has to be stored too: a text of 6 bytes is
    // written as 7.
    const bool set = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<const char*>(value)),
                                    DWORD(value.GetLength()) + 1) == ERROR_SUCCESS;
    // The key is closed even when the write failed, and success needs both steps.
    const bool closed = RegCloseKey(key) == ERROR_SUCCESS;
    return set && closed ? 1 : 0;
}

VexiCString VexiRmInformationRegistry::ReadValue(const VexiCString& language, const VexiCString& name)
{
    // An empty language means the base key itself, where Init looks up an object's starting path;
    // a named language is a subkey below it.
    const VexiCString keyPath = language.IsEmpty() ? m_key : m_key + "\\" + language;
    VexiCString value;
    if (!GetRegistryString(keyPath, name, value)) {
        // A failed read gives an empty text, so callers cannot tell a missing value from an empty
        // one and treat both as having no path.
        return VexiCString();
    }
    return value;
}

int VexiRmInformationRegistry::WriteValue(const VexiCString& language, const VexiCString& name, const VexiCString& value)
{
    return SetRegistryString(m_key + "\\" + language, name, value);
}

// Takes the names of the base key's subkeys as the languages and appends them to the list. The
// strings come from new and pass to the caller, who frees them with ClearStringList.
int VexiRmInformationRegistry::GetLanguageList(CPtrList* list)
{
    HKEY key = nullptr;
    if (!list || RegOpenKeyExA(m_rootKey, m_key, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD count = 0;
    DWORD longest = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return 0;
    }
    // The reported longest name does not count its NUL, so the buffer has one byte more.
    std::vector<char> name(size_t(longest) + 1);
    for (DWORD i = 0; i < count; ++i) {
        // The call overwrites length with the size of the name it found, so it must be set back to
        // the buffer's size for the next entry. An entry that cannot be read is passed over.
        DWORD length = DWORD(name.size());
        if (RegEnumKeyExA(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
            length > 0) {
            list->AddTail(new VexiCString(name.data(), int(length)));
        }
    }
    return RegCloseKey(key) == ERROR_SUCCESS ? 1 : 0;
}

VexiCString VexiRmInformationRegistry::GetCurrentLanguage() { return m_currentLanguage; }

// ---- Children ----------------------------------------------------------------------

VexiRmObject::VexiRmObject() = default;
VexiRmObject::~VexiRmObject() = default;

VexiRmApplicationHelpfile::VexiRmApplicationHelpfile(CWinApp* application) : m_application(application) {}
VexiRmApplicationHelpfile::~VexiRmApplicationHelpfile() = default;

int VexiRmApplicationHelpfile::SwitchResource()
{
    // Without an application or an owner there is nowhere to put a path or to take it from, and
    // the old help path is left alone.
    if (!m_application || !m_owner) {
        return 0;
    }
    // The path is a heap string replaced by a strdup copy, so free matches the way this method
    // allocates it. The owner's file name is the new one only after its FinishLoad, which is why
    // children are switched after the commit.
    std::free(const_cast<char*>(m_application->m_pszHelpFilePath));
    m_application->m_pszHelpFilePath = strdup(m_owner->GetFileName());
    return 1;
}

// ---- Resource objects --------------------------------------------------------------

VexiRmResourceObject::VexiRmResourceObject(const VexiCString& name) : m_name(name), m_fileName(name) {}

VexiRmResourceObject::~VexiRmResourceObject()
{
    // Leaves the manager's list first, so that no pointer to a dying object stays there. When the
    // manager's destructor is the one deleting, the object is already off the list and the search
    // finds nothing.
    if (VexiRmResourceManager::m_Instance) {
        VexiRmResourceManager::m_Instance->forget(this);
    }
    forEach<VexiRmObject>(m_children, [this](VexiRmObject* child) {
        // A child added without ownership belongs to someone else and is merely dropped from the
        // list.
        if (child && child->GetObjectOwner() == this) {
            delete child;
        }
    });
    m_children.RemoveAll();
    // Released only if this object took a reference of its own; the manager's source, used as a
    // fallback, is not this object's to give up.
    if (m_informationAttached && m_information) {
        m_information->SafeDelete();
    }
}

VexiRmInformation* VexiRmResourceObject::Information() const
{
    if (m_information) {
        return m_information;
    }
    // Reads m_Instance directly rather than through Instance(), which would show an error box when
    // there is no manager.
    return VexiRmResourceManager::m_Instance ? VexiRmResourceManager::m_Instance->Information() : nullptr;
}

void VexiRmResourceObject::AttachInformation(VexiRmInformation* information)
{
    // Attaching the same source again must stop here: releasing it first could delete the very
    // object that is about to be referenced.
    if (!information || information == m_information) {
        return;
    }
    if (m_information) {
        m_information->SafeDelete();
    }
    m_information = information->reference();
    m_informationAttached = 1;
}

void VexiRmResourceObject::AddChildren(VexiRmObject* child, int setOwner)
{
    if (!child) {
        return;
    }
    // With setOwner the destructor deletes the child. Without it the child must outlive this
    // object or be taken off with byeBye, since SwitchChildren goes on calling it.
    m_children.AddTail(child);
    if (setOwner) {
        child->SetObjectOwner(this);
    }
}

void VexiRmResourceObject::byeBye(VexiRmObject* child)
{
    // Takes the child off the list without deleting it; a child this object owned is then the
    // caller's to free. An owner other than this object is left in place.
    if (POSITION at = m_children.Find(child)) {
        m_children.RemoveAt(at);
        if (child->GetObjectOwner() == this) {
            child->SetObjectOwner(nullptr);
        }
    }
}

int VexiRmResourceObject::SwitchChildren()
{
    // The scope object below looks up m_name in the manager and shows a message if it finds no
    // module, so an object with no children skips it. The object must be on the manager's list by
    // now. The former resource handle comes back when the scope ends, after the last child.
    if (!m_children.IsEmpty()) {
        VexiRmResource current(m_name);
        forEach<VexiRmObject>(m_children, [](VexiRmObject* child) {
            if (child) {
                child->SwitchResource();
            }
        });
    }
    return 1;
}

int VexiRmResourceObject::Init()
{
    VexiRmResourceManager* manager = VexiRmResourceManager::m_Instance;
    // Takes a reference of its own on the manager's source, so the source outlives a later change
    // or the end of the manager for as long as this object needs it.
    if (!m_informationAttached && manager && manager->Information()) {
        AttachInformation(manager->Information());
    }
    VexiRmInformation* information = Information();
    VexiRmCString path = information ? information->ReadValue(VexiCString(), m_name) : VexiCString();
    // Without a stored path the name is built from object and language: Res with language de gives
    // Resde.dll.
    if (path.IsEmpty()) {
        path = m_name + (information ? information->GetCurrentLanguage() : VexiCString()) + ".dll";
    }
    if (TryLoad(path)) {
        const int committed = FinishLoad();
        return committed ? SwitchChildren() : committed;
    }
    // The result here is that of the clean-up, not of the load. After a failed TryLoad the state
    // is 2 and nothing is staged, so the answer is 1 and the object stays attached with the file
    // and handle it had.
    return CatchLoad();
}

int VexiRmResourceObject::freeModule(HINSTANCE module)
{
    const bool freed = FreeLibrary(module);
    // State 2 marks a module that would not go; the next TryLoad sets the state anew.
    m_loadState = freed ? 0 : 2;
    return freed ? 1 : 0;
}

namespace {

VexiCString expanded(const VexiRmResourceObject& object, const VexiRmCString& path)
{
    const VexiRmInformation* information = object.Information();
    return information ? information->ExpandPath(path) : VexiCString(path);
}

bool fileExists(const VexiRmResourceObject& object, const VexiCString& path)
{
    // With no information source no file counts as present, so the one path that can still be
    // accepted is the object's own name, which TryLoad takes before it gets here.
    const VexiRmInformation* information = object.Information();
    return information && information->FileExist(path);
}

}  // namespace

VexiRmResourceObjectFile::VexiRmResourceObjectFile(const VexiCString& name) : VexiRmResourceObject(name) {}

VexiRmResourceObjectFile::VexiRmResourceObjectFile(const VexiCString& name, const VexiCString& fileName)
    : VexiRmResourceObject(name)
{
    // Replaces the default, by which the base class uses the object's name as its file name.
    m_fileName = fileName;
}

VexiRmResourceObjectFile::~VexiRmResourceObjectFile() = default;

int VexiRmResourceObjectFile::TryLoad(const VexiRmCString& path)
{
    // The object's own name as path stands for its default file: it is staged as it is, neither
    // expanded nor checked.
    if (path.Compare(m_name) == 0) {
        m_pendingFileName = path;
        m_loadState = 1;
        return 1;
    }
    // Marked as failed before the check, so the early return below leaves the right state behind.
    m_loadState = 2;
    const VexiCString full = expanded(*this, path);
    if (!fileExists(*this, full)) {
        showLibraryMessage(kFileNotFound, full);
        return 0;
    }
    m_pendingFileName = full;
    m_loadState = 1;
    return 1;
}

int VexiRmResourceObjectFile::CatchLoad()
{
    // A file object holds no module, so dropping a candidate means forgetting its name. m_fileName
    // was not touched by TryLoad and still names the file in use.
    if (m_loadState == 1) {
        m_loadState = 0;
    }
    m_pendingFileName.Empty();
    return 1;
}

int VexiRmResourceObjectFile::FinishLoad()
{
    // With state 0 nothing was pending and that counts as done; state 2 reports the failed
    // attempt.
    if (m_loadState != 1) {
        return m_loadState == 0 ? 1 : 0;
    }
    m_loadState = 0;
    m_fileName = m_pendingFileName;
    m_pendingFileName.Empty();
    return 1;
}

VexiRmResourceObjectNormalDll::VexiRmResourceObjectNormalDll(const VexiCString& name, HINSTANCE ownModule,
                                                             HINSTANCE resourceHandle)
    : VexiRmResourceObject(name), m_ownModule(ownModule)
{
    // The handle in use and the module's own handle are kept apart, because TryLoad goes back to
    // the own module when the path is the object's name.
    m_resourceHandle = resourceHandle;
}

VexiRmResourceObjectNormalDll::~VexiRmResourceObjectNormalDll() = default;

int VexiRmResourceObjectNormalDll::TryLoad(const VexiRmCString& path)
{
    // Another path is loaded as a full library, and a missing file is not reported to the user.
    if (path.Compare(m_name) != 0) {
        return loadCandidate(m_pendingHandle, path, false, false);
    }
    m_pendingHandle = m_ownModule;
    m_pendingFileName = path;
    m_loadState = 1;
    return 1;
}

// Its own module is recognised by the file name being the object's name, and never freed.
int VexiRmResourceObjectNormalDll::CatchLoad()
{
    // The comparison is made before the call, while the pending name is still there; dropCandidate
    // empties it.
    return dropCandidate(m_pendingHandle, m_pendingFileName.Compare(m_name) != 0);
}

int VexiRmResourceObjectNormalDll::FinishLoad()
{
    // Here the current file name decides, since it is the current handle that would be freed.
    // After construction it equals the object's name, so the first commit leaves the given handle
    // loaded.
    return commitCandidate(m_pendingHandle, m_fileName.Compare(m_name) != 0);
}

VexiRmResourceObjectResourceDll::VexiRmResourceObjectResourceDll(const VexiCString& name) : VexiRmResourceObject(name)
{
}

VexiRmResourceObjectResourceDll::~VexiRmResourceObjectResourceDll() = default;

int VexiRmResourceObjectResourceDll::TryLoad(const VexiRmCString& path)
{
    // Mapped as a data file, so its resources can be read but its start-up code does not run. A
    // missing file is reported to the user.
    return loadCandidate(m_pendingHandle, path, true, true);
}

int VexiRmResourceObjectResourceDll::CatchLoad() { return dropCandidate(m_pendingHandle, true); }

int VexiRmResourceObjectResourceDll::FinishLoad() { return commitCandidate(m_pendingHandle, true); }

// Stages a module in the derived class's pending handle and leaves the handle in use alone, so a
// failed change can still be undone. A file that exists but does not load gives 0 without a
// message.
int VexiRmResourceObject::loadCandidate(HINSTANCE& pending, const VexiRmCString& path, bool dataOnly,
                                        bool reportMissing)
{
    m_loadState = 2;
    const VexiCString full = expanded(*this, path);
    if (!fileExists(*this, full)) {
        if (reportMissing) {
            showLibraryMessage(kFileNotFound, full);
        }
        return 0;
    }
    // The native form serves just to open the file; the stored name keeps its backslashes.
    const std::string file = nativePath(full);
    HINSTANCE module = dataOnly ? LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)
                                : LoadLibraryA(file.c_str());
    if (!module) {
        return 0;
    }
    pending = module;
    m_pendingFileName = full;
    m_loadState = 1;
    return 1;
}

int VexiRmResourceObject::dropCandidate(HINSTANCE& pending, bool freeIt)
{
    int result = 1;
    // A candidate exists in state 1 and in no other, so the drop may be called for an object that
    // failed or was not tried, and then answers 1.
    if (m_loadState == 1) {
        if (freeIt) {
            result = freeModule(pending);
        } else {
            m_loadState = 0;
        }
    }
    pending = nullptr;
    m_pendingFileName.Empty();
    return result;
}

int VexiRmResourceObject::commitCandidate(HINSTANCE& pending, bool freeCurrent)
{
    if (m_loadState != 1) {
        return m_loadState == 0 ? 1 : 0;
    }
    int result = 1;
    // freeModule sets the state to 0 or 2 itself; where there is nothing to free it is settled
    // here.
    if (freeCurrent && m_resourceHandle) {
        result = freeModule(m_resourceHandle);
    } else {
        m_loadState = 0;
    }
    // The new module is taken over even if the old one could not be freed. The result is then 0,
    // but handle and file name belong together.
    m_resourceHandle = pending;
    m_fileName = m_pendingFileName;
    pending = nullptr;
    m_pendingFileName.Empty();
    return result;
}

// ---- Manager -----------------------------------------------------------------------

VexiRmResourceManager* VexiRmResourceManager::m_Instance = nullptr;

VexiRmResourceManager::VexiRmResourceManager()
{
    // The first manager becomes the shared one; a later one works on its own list but does not
    // replace it.
    if (!m_Instance) {
        m_Instance = this;
    }
}

VexiRmResourceManager::~VexiRmResourceManager()
{
    while (!m_objects.IsEmpty()) {
        // Each object leaves the list before it is deleted, so its destructor's call to forget has
        // nothing to remove and the loop is sure to end.
        delete static_cast<VexiRmResourceObject*>(m_objects.RemoveHead());
    }
    // Gives up the manager's own reference after the objects have given up theirs.
    if (m_information) {
        m_information->SafeDelete();
        m_information = nullptr;
    }
    if (m_Instance == this) {
        m_Instance = nullptr;
    }
}

VexiRmResourceManager* VexiRmResourceManager::Instance()
{
    // Creates nothing: with no manager the user sees a message and the caller gets null, which it
    // must check.
    if (!m_Instance) {
        AssertWithErrorMessage(1, 28515);
    }
    return m_Instance;
}

void VexiRmResourceManager::AttachInformation(VexiRmInformation* information)
{
    if (!information || information == m_information) {
        return;
    }
    if (m_information) {
        m_information->SafeDelete();
    }
    // Objects that took a reference in Init keep their former source; the new one reaches those
    // that have none of their own.
    m_information = information->reference();
}

int VexiRmResourceManager::AttachResourceObject(VexiRmResourceObject* object, int)
{
    if (!object || m_objects.Find(object)) {
        return 0;
    }
    // Listed before Init, because SwitchChildren finds the object through the manager by name. If
    // Init fails the object stays listed until the caller deletes it, as its destructor takes it
    // off. Once attached, it is deleted with the manager unless detached.
    m_objects.AddTail(object);
    return object->Init();
}

VexiRmResourceObject* VexiRmResourceManager::DetachResourceObject(const VexiCString& name)
{
    VexiRmResourceObject* object = name.IsEmpty() ? nullptr : GetResourceObject(name);
    if (object) {
        m_objects.RemoveAt(m_objects.Find(object));
    }
    // The object now belongs to the caller, who must delete it; an empty or unknown name gives
    // null.
    return object;
}

void VexiRmResourceManager::forget(VexiRmResourceObject* object)
{
    if (POSITION at = m_objects.Find(object)) {
        m_objects.RemoveAt(at);
    }
}

VexiRmResourceObject* VexiRmResourceManager::GetResourceObject(const VexiCString& name)
{
    for (POSITION p = m_objects.GetHeadPosition(); p;) {
        auto* object = static_cast<VexiRmResourceObject*>(m_objects.GetNext(p));
        // The comparison is by exact case, and of two objects with the same name the one attached
        // first is found.
        if (object && object->GetName().Compare(name) == 0) {
            return object;
        }
    }
    return nullptr;
}

VexiCString VexiRmResourceManager::CurrentLanguage()
{
    return m_information ? m_information->GetCurrentLanguage() : VexiCString();
}

int VexiRmResourceManager::ChangeLanguage(const VexiCString& language)
{
    if (language.IsEmpty() || m_objects.IsEmpty()) {
        return 0;
    }
    bool tried = true;
    // Stops at the first object that has no source, no path for the language or no loadable file:
    // the change is made for the whole list or not at all.
    for (POSITION p = m_objects.GetHeadPosition(); p && tried;) {
        auto* object = static_cast<VexiRmResourceObject*>(m_objects.GetNext(p));
        VexiRmInformation* information = object ? object->Information() : nullptr;
        const VexiRmCString path = information ? information->ReadValue(language, object->GetName()) : VexiCString();
        tried = !path.IsEmpty() && object->TryLoad(path);
    }
    // Objects behind the failing one were not tried; for them CatchLoad just clears the empty
    // pending fields.
    if (!tried) {
        // Every candidate is dropped, even behind one whose module would not go: a stop
        // there would leave the candidates behind it loaded with nothing to free them.
        forEach<VexiRmResourceObject>(m_objects, [](VexiRmResourceObject* object) {
            if (object) {
                object->CatchLoad();
            }
        });
        return 0;
    }
    // Likewise every object commits and every child switches even when an old module
    // cannot be freed: the objects are then all on the new language, which the children
    // must follow; the answer still tells the failure.
    int result = 1;
    forEach<VexiRmResourceObject>(m_objects, [&](VexiRmResourceObject* object) {
        if (object && !object->FinishLoad()) {
            result = 0;
        }
    });
    // A second pass, so that no child is switched while an object further down the list still has
    // its old module.
    forEach<VexiRmResourceObject>(m_objects, [&](VexiRmResourceObject* object) {
        if (object && !object->SwitchChildren()) {
            result = 0;
        }
    });
    return result;
}

void VexiRmResourceManager::ClearStringList(CPtrList* list)
{
    while (list && !list->IsEmpty()) {
        delete static_cast<VexiCString*>(list->RemoveHead());
    }
}

// Cuts list a down to the names that b holds too and leaves b alone: de, fr, en against en, de
// leaves de, en. Removed names are deleted, so a must own its strings. An empty list at the start
// gives 0, but a result that becomes empty here still gives 1.
int VexiRmResourceManager::LeastCommonDenominator(CPtrList* a, CPtrList* b)
{
    if (!a || !b || a->IsEmpty() || b->IsEmpty()) {
        return 0;
    }
    for (POSITION p = a->GetHeadPosition(); p;) {
        // GetNext moves p on, so the position of the current name is kept for the removal; p
        // already points past it and stays usable.
        const POSITION at = p;
        auto* name = static_cast<VexiCString*>(a->GetNext(p));
        bool common = false;
        forEach<VexiCString>(*b, [&](VexiCString* other) { common = common || (other && other->Compare(*name) == 0); });
        if (!common) {
            a->RemoveAt(at);
            delete name;
        }
    }
    return 1;
}

int VexiRmResourceManager::GetInstalledLanguageList(CPtrList* list)
{
    if (m_objects.IsEmpty() || !m_information || !list) {
        return 0;
    }
    // Starts from the manager's languages and narrows them object by object: de, en, fr with one
    // object at de, en and another at en leaves en. If the list runs empty early, the next round
    // answers 0. The strings left in the list are the caller's, on failure too.
    int result = m_information->GetLanguageList(list);
    for (POSITION p = m_objects.GetHeadPosition(); p && result == 1;) {
        auto* object = static_cast<VexiRmResourceObject*>(m_objects.GetNext(p));
        VexiRmInformation* information = object ? object->Information() : nullptr;
        if (!information) {
            return 0;
        }
        CPtrList languages;
        result = information->GetLanguageList(&languages) ? LeastCommonDenominator(list, &languages) : 0;
        // The object's names are freed whether or not the comparison succeeded.
        ClearStringList(&languages);
    }
    return result;
}

// ---- Scoped switch -----------------------------------------------------------------

VexiRmResource::VexiRmResource(HINSTANCE module) : m_handle(module), m_previous(AfxGetResourceHandle())
{
    // A null module leaves the current handle in place, and the destructor then sets the same
    // handle again.
    if (module) {
        AfxSetResourceHandle(module);
    }
}

VexiRmResource::VexiRmResource(const VexiCString& objectName) : m_previous(AfxGetResourceHandle())
{
    VexiRmResourceManager* manager = VexiRmResourceManager::Instance();
    if (!manager) {
        return;
    }
    VexiRmResourceObject* object = manager->GetResourceObject(objectName);
    // On success the message part is skipped. In the other cases the current handle is unchanged,
    // so resources go on being read from the previous module.
    if (object && object->GetResourceHandle()) {
        m_handle = object->GetResourceHandle();
        AfxSetResourceHandle(m_handle);
        return;
    }
    VexiCString message;
    if (object) {
        VexiRmCString text;
        text.LoadStringA(VexiCString(vexiRmName()), kNoResourceModule, 1);
        message = text;
    } else {
        message.LoadStringA(vexiRmDllInstance(), kObjectNotFound);
    }
    AfxMessageBox(message + ": " + objectName, MB_OK);
}

// Sets back the handle read at construction, whatever was set since. Nested scopes must therefore
// end in reverse order, or an older handle would replace the one still wanted.
VexiRmResource::~VexiRmResource() { AfxSetResourceHandle(m_previous); }
