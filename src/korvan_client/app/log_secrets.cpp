/*
 * Masks secrets in two passes: first whatever follows a secret-setting command on its line, then
 * each remaining occurrence of the current user name and password.
 */
#include "korvan_client/app/log_secrets.h"

#include "korvan_client/simulation/simulation.h"

namespace {

void ReplaceAll(std::string& text, const std::string& secret) {
  // An empty secret would match at every position and the loop would not end.
  if (secret.empty()) return;
  // The search resumes behind the four stars, so a secret made of stars cannot match its own mask
  // forever.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
    text.replace(at, secret.size(), "****");
}

}  // namespace

std::string KV_HideSecrets(std::string text) {
  static const char* const kSecretCommands[] = {"player_set_username", "player_set_password", "set_onetime_key",
                                                "player_set_key"};
  for (const char* command : kSecretCommands) {
    const std::string name = command;
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + name.size())) {
      const size_t words = at + name.size();
      size_t end = text.find('\n', words);
      if (end == std::string::npos) end = text.size();
      // A command quoted on its own line keeps its closing quote.
      if (end > words && text[end - 1] == '"') --end;
      // For example, "player_set_key k1" in quotes becomes "player_set_key ****" with both quotes
      // kept.
      if (end > words) text.replace(words, end - words, " ****");
    }
  }
  ReplaceAll(text, SIMULATION::user_name);
  ReplaceAll(text, SIMULATION::password);
  return text;
}
