#pragma once
// A thin layer over the embedded Tcl interpreter: the few calls the client makes, in the form it
// makes them. Commands are string commands (interpreter, word count, words) answering TCL_OK or
// TCL_ERROR; results are texts.
#include <tcl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tcl {

// A string command: the words include the command's own name as word 0.
using StringCommand = int (*)(Tcl_Interp* interp, int argc, const char* argv[]);

// Initialises the Tcl library once per process (argv0 may be null).
void Initialise(const char* argv0);
// A new interpreter, the library initialised first when it was not.
Tcl_Interp* CreateInterp();
void DeleteInterp(Tcl_Interp* interp);

// Registers a string command under a name ("DEBUG::Log" creates the namespace as needed).
void CreateCommand(Tcl_Interp* interp, const char* name, StringCommand command);

// The result: set (copied), cleared, read.
void SetResult(Tcl_Interp* interp, const char* text);
void ResetResult(Tcl_Interp* interp);
const char* GetResult(Tcl_Interp* interp);
// The global "errorInfo" after a failure; the empty text when it is not set.
const char* GetErrorInfo(Tcl_Interp* interp);

// Evaluation: at the caller's level (the global level when nothing runs), at the global level,
// and a script file, named the Windows way, at the global level. Each answers the Tcl code.
int Eval(Tcl_Interp* interp, const char* script);
int GlobalEval(Tcl_Interp* interp, const char* script);
int EvalFile(Tcl_Interp* interp, const char* file_name);
// A script file of names the client wrote (the player's camp marks, his buddy list) at the global
// level, read with each of its bytes one character (ISO 8859-1) whatever the locale's encoding, and
// evaluated as it stands: no line end is translated and 0x1A ends nothing. A name's bytes, written
// "\u00XX" or, by the client before that, as they were (a carriage return or 0x1A among them),
// read back through WordBytes as those bytes.
int EvalBytesFile(Tcl_Interp* interp, const char* file_name);
// Bytes evaluated at the global level as EvalBytesFile evaluates a file's.
int EvalBytes(Tcl_Interp* interp, const char* bytes, size_t size);
// Whether the bytes end with their last command whole: no brace, bracket or quote left open and no
// line joined to a following one.
bool CommandComplete(const std::string& bytes);

// Recorded in the interpreter's history and evaluated at the global level: a script, or one
// command made of the given words, each passed as one word whatever characters it holds, a word's
// bytes (the client's, ISO 8859-1) each the character of that number, as WordBytes reads them.
int RecordAndEval(Tcl_Interp* interp, const char* script);
int RecordAndEvalWords(Tcl_Interp* interp, const std::vector<std::string>& words);
// The word quoted as a Tcl list element, so that it stands as one word in a script and reads back
// unchanged.
std::string QuoteWord(const char* word);
// Bytes (a name from the server, in no known encoding) as one word of a script file written in
// printable ASCII alone: a byte outside it is written "\u00XX", and a space and Tcl's special
// characters take a backslash, so that the word reads back whole whatever encoding reads the file,
// and neither a line end's translation nor Tcl's end-of-file character 0x1A cuts it. WordBytes turns the word's value back into the bytes.
std::string QuoteBytes(const std::string& bytes);
// The bytes a word written by QuoteBytes stands for: each character of the value up to U+00FF
// is that byte; any other character keeps its UTF-8 bytes, and the first such character's code
// goes to `beyond` when given (0 when every character is a byte).
std::string WordBytes(const char* value, uint32_t* beyond = nullptr);
// Integer and double conversion of a word; on failure the result holds Tcl's message.
int GetInt(Tcl_Interp* interp, const char* text, int* out);
int GetDouble(Tcl_Interp* interp, const char* text, double* out);

// The words of a Tcl list, owned until destruction. On failure Ok() is false and, when an
// interpreter was given, its result holds Tcl's message.
class ListWords {
 public:
  ListWords(Tcl_Interp* interp, const char* list);
  ~ListWords();
  ListWords(const ListWords&) = delete;
  ListWords& operator=(const ListWords&) = delete;

  bool Ok() const { return ok_; }
  int Count() const { return count_; }
  const char* operator[](int i) const { return words_[i]; }
  const char** begin() const { return words_; }
  const char** end() const { return words_ + count_; }

 private:
  bool ok_ = false;
  int count_ = 0;
  const char** words_ = nullptr;
};

}  // namespace tcl
