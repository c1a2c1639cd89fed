#pragma once
// The kit's exceptions. They are thrown by value and caught by reference to
// Nimbrel::Exception; each carries only its message text (and, for input and output
// failures, the kind of operation), most often a catalogue text.

#include <cstdint>
#include <string>

namespace Nimbrel {

class FileSpecification;

class Exception {
public:
    Exception() = default;
    // A copy of the text; a null text gives no message.
    explicit Exception(const char* message);
    explicit Exception(const std::string& message);
    // A copy of the status code's catalogue text.
    explicit Exception(uint32_t status);
    Exception(const Exception& other);
    Exception& operator=(const Exception& other);
    virtual ~Exception();

    const char* getMessage() const { return m_message; }
    void setMessage(const char* message);

protected:
    // Refers to a static text instead of copying it: nothing is allocated, which is what
    // an exception that reports exhausted memory needs.
    void referToStaticMessage(const char* message);

private:
    void release();

    char* m_message = nullptr;
    bool m_ownsMessage = false;
};

class NullPointerException : public Exception {
public:
    NullPointerException();
};

class Interrupt : public Exception {
public:
    Interrupt();
};

class OutOfMemoryException : public Exception {
public:
    OutOfMemoryException();
    // A copy refers to the same catalogue text.
    OutOfMemoryException(const OutOfMemoryException& other);
    OutOfMemoryException& operator=(const OutOfMemoryException& other);
};

class InvalidArgumentException : public Exception {
public:
    InvalidArgumentException();
    explicit InvalidArgumentException(const char* detail);
};

class UnimplementedException : public Exception {
public:
    UnimplementedException();
    explicit UnimplementedException(const char* detail);
    UnimplementedException(const char* sourceFile, int line);
};

class UnsupportedFeatureException : public Exception {
public:
    UnsupportedFeatureException();
    explicit UnsupportedFeatureException(const char* detail);
};

class IOException : public Exception {
public:
    // The operation that failed.
    enum Kind : int32_t { kNone = 0, kRead = 1, kWrite = 2, kOpen = 3, kClose = 4, kFind = 5 };

    IOException();
    explicit IOException(int32_t kind);
    // The general I/O text, the kind's text and the file's path.
    IOException(const FileSpecification& file, int32_t kind);
    // The kind's text and the detail, without the general I/O text.
    IOException(const char* detail, int32_t kind);

    int32_t getKind() const { return m_kind; }

private:
    int32_t m_kind = kNone;
};

class DataFormatException : public Exception {
public:
    DataFormatException();
    explicit DataFormatException(const char* detail);

protected:
    DataFormatException(uint32_t status, const char* detail);
};

class UnsupportedVersionException : public DataFormatException {
public:
    UnsupportedVersionException();
    explicit UnsupportedVersionException(const char* detail);
};

class UnsupportedImageFormatException : public DataFormatException {
public:
    UnsupportedImageFormatException();
    explicit UnsupportedImageFormatException(const char* detail);
};

class InvalidImageDataException : public DataFormatException {
public:
    InvalidImageDataException();
    explicit InvalidImageDataException(const char* detail);
};

// Its thrower has already formatted the text.
class GeometryException : public Exception {
public:
    explicit GeometryException(const std::string& message);
};

}  // namespace Nimbrel
