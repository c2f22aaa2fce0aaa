#pragma once
// ChatPanel: the comm panel's named recipient lists ("Entire Camp", "Recent List", "Buddy List",
// "MDN Members", ...), as far as the member lists fill them: each list keeps its entries in the
// order they were added. The panel's window, chat entry and message window come with the
// communications screens.
#include <cstdint>
#include <string>
#include <vector>

#include "korvan_datatype/object_id.h"

class ChatPanel {
 public:
  struct ENTRY {
    std::string name;
    KV_OBJECT_ID id;
    std::string text2;
    uint8_t status = 0;
    bool muted = false;
    uint8_t same_corporation = 0;
    uint8_t present = 0;
    int32_t corporation = 0;
  };

  // The panel's lists, by name.
  void AddList(const char* name);
  // Empties the list of that name (nothing without one).
  void ClearList(const char* list_name);
  // Adds an entry to the list of that name (nothing without one); `ignored` is accepted and not
  // used.
  void AddEntry(const char* list_name, const char* name, const KV_OBJECT_ID& id, const char* text2, uint8_t status,
                bool muted, int32_t ignored, uint8_t same_corporation, uint8_t present, int32_t corporation);
  // The entries of a list, none when there is no such list.
  const std::vector<ENTRY>* FindList(const char* list_name) const;

 private:
  struct LIST {
    std::string name;
    std::vector<ENTRY> entries;
  };
  LIST* Find(const char* list_name);

  std::vector<LIST> lists_;
};
