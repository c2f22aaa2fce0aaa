#pragma once
// Named lists of text keys and text values, defined from scripts with kv_add_property_set. Every
// key and value is interned once for the whole process, so keys compare by pointer and the texts
// answered stay valid until the process ends. Sets are never deleted.
#include <tcl.h>

class STRING_SET;

class PROPERTY_SET {
 public:
  struct ENTRY {
    ENTRY* next;
    const char* key;    // interned
    const char* value;  // interned
  };

  // Interns both texts; replaces the value of an existing key in place, or puts a new key first.
  virtual void Set(const char* key, const char* value);
  // The interned value, or null when the key is absent.
  virtual const char* Get(const char* key);
  // The key's value converted with atoi; 0 when the key is absent.
  int GetInt(const char* key);

  // The readers of a set that may be missing (a null set reads as empty), shared by the settings
  // pages, the sound manager and the display.
  // Leading blanks skipped, then the decimal digits up to the first other character ("  12ab"
  // is 12); 0 when there are none, the set is null or the key absent; kept within int.
  static int GetInt(PROPERTY_SET* set, const char* key);
  // True only for "true" in any letter case.
  static bool GetBool(PROPERTY_SET* set, const char* key);
  // The "level" property: "low" 400, "med" 401, "high" 402 in any letter case; anything else,
  // a missing value or a null set 403.
  static int GetLevel(PROPERTY_SET* set);

  // The list head: keys in the reverse order of their first definition.
  ENTRY* First() const { return entries_; }
  // Makes this set read another set's list (nothing owns a list).
  void ShareEntries(const PROPERTY_SET& other) { entries_ = other.entries_; }

  // Empties every named set and takes their names out of the look-up, the state before any script
  // ran. The sets stay where their users hold them (a script that defines one again gets the same
  // set back), and their old lists stay allocated for any set that shares one.
  static void EmptyAll();
  // Whether the set is out of the look-up since the last EmptyAll; defining it again brings it
  // back.
  bool Emptied() const { return emptied_; }
  void Restore() { emptied_ = false; }

 protected:
  ENTRY* entries_ = nullptr;
  bool emptied_ = false;
};

// The process-wide intern set of keys and values.
STRING_SET& PropertyStrings();

// The named set, matched exactly; null when there is none.
PROPERTY_SET* FindPropertySet(const char* name);
// The named set, created empty on first use.
PROPERTY_SET* FindOrCreatePropertySet(const char* name);

// Applies a script's list of {key value ...} pairs to a set: each element's words after the first
// are joined without separator into the value. Answers TCL_OK or TCL_ERROR; `list_valid` is false
// when the list itself could not be split.
int SetPropertiesFromList(Tcl_Interp* interp, PROPERTY_SET* set, const char* list, bool* list_valid);
