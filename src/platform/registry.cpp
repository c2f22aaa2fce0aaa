#include "platform/registry.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

// File format, one line each:
//   [HKEY_LOCAL_MACHINE\Software\Halvorn\Korvan]
//   "Name"="text with \" and \\ escaped"
//   "Number"=dword:0000002a
// Lines that do not parse are skipped, so a damaged line costs only its own value.

struct Value {
  bool is_dword = false;
  uint32_t dword = 0;
  std::string text;
  std::string name;  // as first written
};

std::string registry_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct Key {
  std::string path;  // as first written, with its root
  std::map<std::string, Value> values;  // by lower-case name
};
using Hive = std::map<std::string, Key>;  // by lower-case path

std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

std::string full_path(RegistryRoot root, const char* key) {
  std::string path = root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  std::string k = key ? key : "";
  while (!k.empty() && k.front() == '\\') k.erase(0, 1);
  while (!k.empty() && k.back() == '\\') k.pop_back();
  if (!k.empty()) path += "\\" + k;
  return path;
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool read_quoted(const std::string& s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  out.clear();
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      if (++pos >= s.size()) return false;
      char e = s[pos];
      out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      out += c;
    }
  }
  return false;
}

Hive load(const std::string& file) {
  Hive hive;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  Key* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string path = line.substr(1, line.size() - 2);
      Key& key = hive[registry_lower(path)];
      if (key.path.empty()) key.path = path;
      current = &key;
      continue;
    }
    if (!current || line.empty() || line[0] != '"') continue;
    size_t pos = 0;
    Value v;
    if (!read_quoted(line, pos, v.name) || pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    if (line.compare(pos, 6, "dword:") == 0) {
      std::string digits = line.substr(pos + 6);
      if (digits.empty() || digits.size() > 8) continue;
      char* end = nullptr;
      unsigned long n = std::strtoul(digits.c_str(), &end, 16);
      if (!end || *end) continue;
      v.is_dword = true;
      v.dword = static_cast<uint32_t>(n);
    } else if (!read_quoted(line, pos, v.text) || pos != line.size()) {
      continue;
    }
    current->values[registry_lower(v.name)] = v;
  }
  return hive;
}

// The file as read once, kept in memory: reads are answered from it, and a change writes the
// whole of it back. It is read again only when the settings folder changes (the environment
// names another one).
struct LoadedHive {
  std::string path;
  bool loaded = false;
  // The file is there but could not be read: it is never written over, since writing the values
  // known here would replace the ones it holds.
  bool unreadable = false;
  Hive hive;
};

RegistryReporter g_reporter = nullptr;

// What the player must hear of the settings file: through the client's reporter, else on standard
// error.
void report(const std::string& text) {
  if (g_reporter) g_reporter(text);
  else std::fprintf(stderr, "korvan: %s\n", text.c_str());
}

LoadedHive& loaded_hive() {
  static LoadedHive memory;
  return memory;
}

// The hive, under the registry's lock.
const Hive& read_hive() {
  LoadedHive& memory = loaded_hive();
  const std::string path = registry_file_path();
  if (!memory.loaded || memory.path != path) {
    std::string why;
    memory.unreadable = file_state(path.c_str(), &why) == FileState::Unreadable;
    memory.hive = memory.unreadable ? Hive() : load(path);
    memory.path = path;
    memory.loaded = true;
    if (memory.unreadable)
      report("cannot read the settings file " + path + " (" + why +
             "); it is kept as it is, and settings changed in this run will not be kept");
  }
  return memory.hive;
}

bool make_folder(const std::string& path) {
  if (path.empty()) return false;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

// Says once per run, on standard error, that the settings cannot be kept, and how to name a
// folder that can keep them: the player would otherwise find every change gone at the next start
// without a word.
void report_unwritable(int error) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  const char* home = std::getenv("KORVAN_HOME");
  const char* fix = home && *home ? "KORVAN_HOME names this folder: set it to one you can write"
                                  : "set KORVAN_HOME to a folder you can write to keep them there";
  report("cannot write the settings file " + registry_file_path() + " (" + std::strerror(error) +
         "); settings will not be kept: " + fix);
}

bool write_hive(const Hive& hive);

// Writes the changed hive and keeps it; when the file cannot be written both the file and the
// values in memory stay as they were.
bool save(const Hive& hive) {
  if (loaded_hive().unreadable) return false;
  errno = 0;
  if (write_hive(hive)) {
    loaded_hive().hive = hive;
    return true;
  }
  report_unwritable(errno ? errno : EIO);
  return false;
}

bool write_hive(const Hive& hive) {
  const std::string folder = settings_folder();
  if (!make_folder(folder)) return false;
  std::ostringstream text;
  for (const auto& [lower_path, key] : hive) {
    if (key.values.empty()) continue;
    text << '[' << key.path << "]\n";
    for (const auto& [lower_name, v] : key.values) {
      text << '"' << escape(v.name) << "\"=";
      if (v.is_dword) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "dword:%08x", v.dword);
        text << hex << '\n';
      } else {
        text << '"' << escape(v.text) << "\"\n";
      }
    }
    text << '\n';
  }
  return replace_file(registry_file_path().c_str(), text.str(), 0600);
}

const Value* find(const Hive& hive, RegistryRoot root, const char* key, const char* name) {
  auto k = hive.find(registry_lower(full_path(root, key)));
  if (k == hive.end()) return nullptr;
  auto v = k->second.values.find(registry_lower(name ? name : ""));
  return v == k->second.values.end() ? nullptr : &v->second;
}

bool set(RegistryRoot root, const char* key, const char* name, const Value& value) {
  // A key path is written as one "[...]" line: it cannot hold a line end.
  if (key && std::strpbrk(key, "\r\n")) return false;
  std::lock_guard<std::mutex> lock(registry_mutex());
  Hive hive = read_hive();
  std::string path = full_path(root, key);
  Key& k = hive[registry_lower(path)];
  if (k.path.empty()) k.path = path;
  Value v = value;
  v.name = name ? name : "";
  auto existing = k.values.find(registry_lower(v.name));
  if (existing != k.values.end()) {
    v.name = existing->second.name;
    // The value as it stands: nothing to write.
    if (existing->second.is_dword == v.is_dword && existing->second.dword == v.dword && existing->second.text == v.text)
      return true;
  }
  k.values[registry_lower(v.name)] = v;
  return save(hive);
}

}  // namespace

std::string settings_folder() {
  const char* home = std::getenv("KORVAN_HOME");
  if (home && *home) return home;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/korvan";
  const char* user_home = std::getenv("HOME");
  return std::string(user_home && *user_home ? user_home : ".") + "/.config/korvan";
}

std::string registry_file_path() { return settings_folder() + "/registry"; }

RegistryReporter set_registry_reporter(RegistryReporter reporter) {
  const RegistryReporter previous = g_reporter;
  g_reporter = reporter;
  return previous;
}

bool registry_get_string(RegistryRoot root, const char* key, const char* name, std::string& out) {
  std::lock_guard<std::mutex> lock(registry_mutex());
  const Value* v = find(read_hive(), root, key, name);
  if (!v || v->is_dword) return false;
  out = v->text;
  return true;
}

bool registry_get_dword(RegistryRoot root, const char* key, const char* name, uint32_t& out) {
  std::lock_guard<std::mutex> lock(registry_mutex());
  const Value* v = find(read_hive(), root, key, name);
  if (!v || !v->is_dword) return false;
  out = v->dword;
  return true;
}

bool registry_set_string(RegistryRoot root, const char* key, const char* name, const std::string& value) {
  Value v;
  v.text = value;
  return set(root, key, name, v);
}

bool registry_set_dword(RegistryRoot root, const char* key, const char* name, uint32_t value) {
  Value v;
  v.is_dword = true;
  v.dword = value;
  return set(root, key, name, v);
}

bool registry_delete_value(RegistryRoot root, const char* key, const char* name) {
  std::lock_guard<std::mutex> lock(registry_mutex());
  Hive hive = read_hive();
  auto k = hive.find(registry_lower(full_path(root, key)));
  if (k == hive.end() || k->second.values.erase(registry_lower(name ? name : "")) == 0) return false;
  return save(hive);
}

}  // namespace platform
