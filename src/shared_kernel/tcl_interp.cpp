#include "shared_kernel/tcl_interp.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tcl {

namespace {

int CallStringCommand(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
  auto command = reinterpret_cast<StringCommand>(data);
  return command(interp, argc, argv);
}

std::once_flag g_initialised;

}  // namespace

void Initialise(const char* argv0) {
  std::call_once(g_initialised, [argv0] { Tcl_FindExecutable(argv0); });
}

Tcl_Interp* CreateInterp() {
  Initialise(nullptr);
  return Tcl_CreateInterp();
}

void DeleteInterp(Tcl_Interp* interp) {
  if (interp) Tcl_DeleteInterp(interp);
}

void CreateCommand(Tcl_Interp* interp, const char* name, StringCommand command) {
  Tcl_CreateCommand(interp, name, &CallStringCommand, reinterpret_cast<ClientData>(command), nullptr);
}

void SetResult(Tcl_Interp* interp, const char* text) {
  Tcl_SetObjResult(interp, Tcl_NewStringObj(text ? text : "", -1));
}

void ResetResult(Tcl_Interp* interp) { Tcl_ResetResult(interp); }

const char* GetResult(Tcl_Interp* interp) { return Tcl_GetStringResult(interp); }

const char* GetErrorInfo(Tcl_Interp* interp) {
  const char* info = Tcl_GetVar(interp, "errorInfo", TCL_GLOBAL_ONLY);
  return info ? info : "";
}

int Eval(Tcl_Interp* interp, const char* script) { return Tcl_EvalEx(interp, script, -1, 0); }

int GlobalEval(Tcl_Interp* interp, const char* script) {
  return Tcl_EvalEx(interp, script, -1, TCL_EVAL_GLOBAL);
}

int RecordAndEval(Tcl_Interp* interp, const char* script) {
  return Tcl_RecordAndEval(interp, script, TCL_EVAL_GLOBAL);
}

int RecordAndEvalWords(Tcl_Interp* interp, const std::vector<std::string>& words) {
  // A pure list is evaluated as its words without being parsed again.
  Tcl_Obj* command = Tcl_NewListObj(0, nullptr);
  Tcl_IncrRefCount(command);
  // Each byte is the character of that number (ISO 8859-1): WordBytes gives the bytes back.
  for (const std::string& word : words)
    Tcl_ListObjAppendElement(nullptr, command,
                             Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(word.data()),
                                                 static_cast<int>(word.size())));
  const int code = Tcl_RecordAndEvalObj(interp, command, TCL_EVAL_GLOBAL);
  Tcl_DecrRefCount(command);
  return code;
}

std::string QuoteWord(const char* word) {
  const char* words[1] = {word ? word : ""};
  char* merged = Tcl_Merge(1, words);
  std::string quoted = merged;
  Tcl_Free(merged);
  return quoted;
}

std::string QuoteBytes(const std::string& bytes) {
  if (bytes.empty()) return "{}";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string word;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x20) {
      word += "\\ ";
      continue;
    }
    if (byte < 0x20 || byte >= 0x7F) {
      word += "\\u00";
      word += kHex[byte >> 4];
      word += kHex[byte & 0xF];
      continue;
    }
    if (std::strchr("\\$[]{}\";#", c)) word += '\\';
    word += c;
  }
  return word;
}

std::string WordBytes(const char* value, uint32_t* beyond) {
  std::string bytes;
  if (beyond) *beyond = 0;
  if (!value) return bytes;
  while (*value) {
    Tcl_UniChar character = 0;
    const int length = Tcl_UtfToUniChar(value, &character);
    if (character <= 0xFF) bytes += static_cast<char>(character);
    else bytes.append(value, static_cast<size_t>(length));
    if (character > 0xFF && beyond && !*beyond) *beyond = character;
    value += length;
  }
  return bytes;
}

int EvalFile(Tcl_Interp* interp, const char* file_name) {
  // "source" run at the global level, of the file's native name (the client names its scripts the
  // Windows way, "..\\ui.tcl").
  Tcl_Obj* words[2] = {Tcl_NewStringObj("source", -1), Tcl_NewStringObj(platform::native_path(file_name).c_str(), -1)};
  for (Tcl_Obj* word : words) Tcl_IncrRefCount(word);
  const int code = Tcl_EvalObjv(interp, 2, words, TCL_EVAL_GLOBAL);
  for (Tcl_Obj* word : words) Tcl_DecrRefCount(word);
  return code;
}

int EvalBytesFile(Tcl_Interp* interp, const char* file_name) {
  // Read whole and evaluated as the bytes stand: "source" would turn a carriage return into a line
  // feed and stop at 0x1A, Tcl's end-of-file character, and an older client wrote a name holding
  // either raw (inside braces), which cut that command short and lost every line after it.
  const std::optional<std::vector<char>> bytes = platform::read_whole_file(file_name);
  if (!bytes || bytes->size() > static_cast<size_t>(INT_MAX)) {
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't read file \"%s\"", file_name));
    return TCL_ERROR;
  }
  const int code = EvalBytes(interp, bytes->data(), bytes->size());
  if (code == TCL_ERROR)
    Tcl_AppendObjToErrorInfo(interp,
                             Tcl_ObjPrintf("\n    (file \"%s\" line %d)", file_name, Tcl_GetErrorLine(interp)));
  return code;
}

int EvalBytes(Tcl_Interp* interp, const char* bytes, size_t size) {
  if (size > static_cast<size_t>(INT_MAX)) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("script too long", -1));
    return TCL_ERROR;
  }
  // A byte array's text is each byte as the character of that number (ISO 8859-1).
  Tcl_Obj* script = Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(bytes), static_cast<int>(size));
  Tcl_IncrRefCount(script);
  const int code = Tcl_EvalObjEx(interp, script, TCL_EVAL_GLOBAL);
  Tcl_DecrRefCount(script);
  return code;
}

bool CommandComplete(const std::string& bytes) {
  // Only the ASCII bytes open or close a word; a NUL would end the text early.
  std::string text = bytes;
  for (char& c : text)
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) c = 'x';
  return Tcl_CommandComplete(text.c_str()) != 0;
}

int GetInt(Tcl_Interp* interp, const char* text, int* out) { return Tcl_GetInt(interp, text, out); }

int GetDouble(Tcl_Interp* interp, const char* text, double* out) {
  return Tcl_GetDouble(interp, text, out);
}

ListWords::ListWords(Tcl_Interp* interp, const char* list) {
  ok_ = Tcl_SplitList(interp, list ? list : "", &count_, &words_) == TCL_OK;
  if (!ok_) {
    count_ = 0;
    words_ = nullptr;
  }
}

ListWords::~ListWords() {
  if (words_) Tcl_Free(reinterpret_cast<char*>(words_));
}

}  // namespace tcl
