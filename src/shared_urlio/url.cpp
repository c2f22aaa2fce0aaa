/*
 * Splits URL text into scheme, authority, path and fragment, and joins the parts of a URL with
 * those of a base. The constructor leaves parts that do not occur unset, and Compose relies on
 * this to choose between URL and base. The Get functions and Resolve are Compose with different
 * masks, and GetSocketAddress turns the authority into an address to connect to.
 */
#include "shared_urlio/url.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

#include "shared_network/address.h"

URL::URL(const std::string& text) {
  std::string rest = text;
  // Splits at the last "#": "a#b#c" gives the fragment "c" and leaves "a#b".
  size_t hash = rest.rfind('#');
  if (hash != std::string::npos) {
    fragment_ = rest.substr(hash + 1);
    rest.erase(hash);
  }
  // The scheme ends at the first ":" before any "/" or "?"; a leading "URL:" is not a scheme.
  size_t start = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '/' || c == '?' || c == '#') break;
    if (c != ':') continue;
    // For "URL:http:index" the first word is skipped, the second becomes the scheme, and start
    // then points at "index".
    std::string word = rest.substr(start, i - start);
    start = i + 1;
    if (strcasecmp(word.c_str(), "URL") == 0) continue;
    scheme_ = word;
    break;
  }
  rest.erase(0, start);

  if (rest.empty() || rest[0] != '/') {
    if (!rest.empty()) relative_path_ = rest;
  } else if (rest.size() >= 2 && rest[1] == '/') {
    // The search starts behind the "//". From "//host:8080/a/b" the authority is "host:8080" and
    // the path "a/b", stored without its leading slash, which Compose puts back.
    size_t slash = rest.find('/', 2);
    if (slash == std::string::npos) {
      authority_ = rest.substr(2);
    } else {
      authority_ = rest.substr(2, slash - 2);
      absolute_path_ = rest.substr(slash + 1);
    }
  } else {
    absolute_path_ = rest.substr(1);
  }
}

void URL::Compose(std::string& out, const std::string& url, const std::string& base_text, int mask) {
  const URL r(url);
  // A working copy, since parts of the base that do not apply are unset below.
  URL b(base_text);
  const bool delimited = (mask & kDelimiters) != 0;
  out.clear();

  if (r.scheme_ && b.scheme_ && *r.scheme_ != *b.scheme_) {
    // Another scheme: nothing of the base but its scheme applies.
    b.authority_.reset();
    b.absolute_path_.reset();
    b.relative_path_.reset();
    b.fragment_.reset();
  }
  if ((mask & kScheme) && (r.scheme_ || b.scheme_)) {
    out += r.scheme_ ? *r.scheme_ : *b.scheme_;
    if (delimited) out += ':';
  }

  if (r.authority_ && b.authority_ && *r.authority_ != *b.authority_) {
    // Another host: the base's paths and fragment do not apply.
    b.absolute_path_.reset();
    b.relative_path_.reset();
    b.fragment_.reset();
  }
  if ((mask & kAuthority) && (r.authority_ || b.authority_)) {
    if (delimited) out += "//";
    out += r.authority_ ? *r.authority_ : *b.authority_;
  }

  if (mask & kPath) {
    if (r.absolute_path_) {
      if (delimited) out += '/';
      out += *r.absolute_path_;
    } else if (b.absolute_path_) {
      // Marks where the path begins, so the query is looked for behind the scheme and authority.
      const size_t path_start = out.size();
      out += '/';
      out += *b.absolute_path_;
      if (r.relative_path_) {
        // Keep the base's folder: cut after its last "/" before the query.
        size_t query = out.find('?', path_start);
        // Searching back from the query ignores slashes inside it: base path "/a/b?x=/y" with
        // relative "c" is cut to "/a/" and becomes "/a/c". The slash added at path_start
        // guarantees a match.
        size_t slash = out.rfind('/', query == std::string::npos ? std::string::npos : query - 1);
        out.erase(slash + 1);
        out += *r.relative_path_;
      }
    } else if (r.relative_path_) {
      out += *r.relative_path_;
    } else if (b.relative_path_) {
      out += *b.relative_path_;
    } else {
      out += '/';
    }
  }

  if ((mask & kFragment) && (r.fragment_ || b.fragment_)) {
    if (r.absolute_path_) {
      if (delimited) out += '#';
      out += r.fragment_ ? *r.fragment_ : *b.fragment_;
    } else if (r.fragment_) {
      if (delimited) out += '#';
      out += *r.fragment_;
    }
  }
}

namespace {
std::string compose(const std::string& url, const std::string& base, int mask) {
  std::string out;
  URL::Compose(out, url, base, mask);
  return out;
}
}  // namespace

// Without kDelimiters the part comes out bare, such as "http" rather than "http:".
std::string URL::GetScheme(const std::string& url) { return compose(url, "", kScheme); }
std::string URL::GetAuthority(const std::string& url) { return compose(url, "", kAuthority); }
std::string URL::GetHostAndPath(const std::string& url) {
  return compose(url, "", kAuthority | kPath | kDelimiters);
}
std::string URL::Resolve(const std::string& url, const std::string& base) { return compose(url, base, kAll); }

platform::SocketAddress URL::GetSocketAddress(const std::string& url) {
  std::string authority = GetAuthority(url);
  std::string host = authority;
  long port = 0;
  size_t split = authority.find_first_of(":/");
  if (split != std::string::npos) {
    host = authority.substr(0, split);
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a valid port.
    errno = 0;
    port = std::strtol(authority.c_str() + split + 1, nullptr, 10);
    // A port outside 0..65535 is a malformed URL, never another port taken modulo 65536.
    if (errno == ERANGE || port < 0 || port > 65535) return platform::SocketAddress{};
  }
  uint16_t port16 = static_cast<uint16_t>(port);
  // Covers both a missing port and one without digits: "host" and "host:" each give 80, while
  // "host:8080" keeps 8080.
  if (port16 == 0) port16 = 80;
  return platform::ipv4_address(ResolveHostAddress(host.c_str()), port16);
}
