#pragma once
// URL texts: the parts of one URL, and the composition of a URL with a base, part by part under a
// mask (scheme, authority, path, fragment, and whether the delimiters are written).
#include <optional>
#include <string>

#include "platform/socket.h"

class URL {
 public:
  // The part mask of Compose.
  static constexpr int kScheme = 16;
  static constexpr int kAuthority = 8;
  static constexpr int kPath = 4;
  static constexpr int kFragment = 2;
  static constexpr int kDelimiters = 1;  // ":" after the scheme, "//", "/" before a path, "#"
  static constexpr int kAll = 31;

  explicit URL(const std::string& text);

  // Each part, or null when the URL has none.
  const char* GetSchemePart() const { return Part(scheme_); }        // without the colon
  const char* GetAuthorityPart() const { return Part(authority_); }  // host[:port], without "//"
  const char* GetAbsolutePath() const { return Part(absolute_path_); }  // without the leading "/"
  const char* GetRelativePath() const { return Part(relative_path_); }
  const char* GetFragment() const { return Part(fragment_); }  // without the "#"

  // Writes into out the parts of `url` selected by mask, resolved against `base`. With an empty
  // base it extracts parts of one URL.
  static void Compose(std::string& out, const std::string& url, const std::string& base, int mask);

  static std::string GetScheme(const std::string& url);       // the bare scheme
  static std::string GetAuthority(const std::string& url);    // the bare authority
  static std::string GetHostAndPath(const std::string& url);  // "//", the authority, "/", the path
  static std::string Resolve(const std::string& url, const std::string& base);
  // The address of the URL's authority: the host resolved by name or number, and the port after
  // a ":" (80 when none is given or it is 0). A port outside 0..65535 gives the unspecified
  // address 0.0.0.0, which no connection reaches.
  static platform::SocketAddress GetSocketAddress(const std::string& url);

 private:
  static const char* Part(const std::optional<std::string>& part) { return part ? part->c_str() : nullptr; }

  std::optional<std::string> scheme_;
  std::optional<std::string> authority_;
  std::optional<std::string> absolute_path_;
  std::optional<std::string> relative_path_;
  std::optional<std::string> fragment_;
};
