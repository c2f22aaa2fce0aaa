#pragma once
// The runtime's exceptions that describe themselves into a caller's buffer. They are thrown by
// value, mostly by the file and resource readers.
#include <cstdint>
#include <optional>
#include <string>

class CAbstractException {
 public:
  virtual ~CAbstractException() = default;
  // Writes the description into buffer, never more than `length` bytes including the closing
  // zero (nothing at all when length is 0 or less), and answers buffer.
  virtual const char* GetDescription(char* buffer, int length) const;
};

class CMemoryAllocException : public CAbstractException {
 public:
  // size: the allocation that failed; 0 or less when it is not known.
  explicit CMemoryAllocException(int32_t size) : size_(size) {}
  const char* GetDescription(char* buffer, int length) const override;
  int32_t GetSize() const { return size_; }

 private:
  int32_t size_;
};

class CGenericFileException : public CAbstractException {
 public:
  // kind and reason may be null; every text is copied.
  CGenericFileException(const char* file, const char* kind, const char* action, const char* reason);
  const char* GetDescription(char* buffer, int length) const override;

  const std::string& GetFile() const { return file_; }
  const char* GetKind() const { return kind_ ? kind_->c_str() : nullptr; }
  const std::string& GetAction() const { return action_; }
  const char* GetReason() const { return reason_ ? reason_->c_str() : nullptr; }

 private:
  std::string file_;
  std::optional<std::string> kind_;
  std::string action_;
  std::optional<std::string> reason_;
};

// A file that could not be opened: the action is "attempting to open".
class CFileOpenException : public CGenericFileException {
 public:
  CFileOpenException(const char* file, const char* kind, const char* reason);
};

class CResourceNotFoundException : public CAbstractException {
 public:
  // kind may be null; both texts are copied.
  CResourceNotFoundException(const char* name, const char* kind);
  const char* GetDescription(char* buffer, int length) const override;

  const std::string& GetName() const { return name_; }
  const char* GetKind() const { return kind_ ? kind_->c_str() : nullptr; }

 private:
  std::string name_;
  std::optional<std::string> kind_;
};
