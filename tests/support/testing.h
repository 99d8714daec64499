// Helpers shared by the test executables: fixture paths, scratch folders and
// binding libfaxkit32.so by name as its callers do.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_support {

inline std::string data_path(const std::string& name) { return std::string(PENDRIX_TEST_DATA) + name; }

// A fresh folder removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pendrix-test-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    path_ = p ? std::string(p) + "/" : std::string();
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // Folder path with a trailing '/'.
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// libfaxkit32.so of the build, loaded with dlopen; exports looked up by name.
class Faxkit {
 public:
  Faxkit() { handle_ = ::dlopen(PENDRIX_FAXKIT_LIB, RTLD_NOW | RTLD_LOCAL); }
  ~Faxkit() {
    if (handle_) ::dlclose(handle_);
  }
  Faxkit(const Faxkit&) = delete;
  Faxkit& operator=(const Faxkit&) = delete;
  bool loaded() const { return handle_ != nullptr; }
  template <typename F>
  F get(const char* name) const {
    return handle_ ? reinterpret_cast<F>(::dlsym(handle_, name)) : nullptr;
  }

 private:
  void* handle_ = nullptr;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace testing_support
