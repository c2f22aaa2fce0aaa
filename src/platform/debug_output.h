#pragma once
// The debugger output: short diagnostic texts meant for a developer watching the program. They go
// to standard error unless a sink is installed (the client installs one that writes them into its
// log; tests install one to read them).
namespace platform {

using DebugOutputSink = void (*)(const char* text);
// Installs the sink (null: standard error again); answers the previous one.
DebugOutputSink set_debug_output_sink(DebugOutputSink sink);

// Writes the text as it stands (it carries its own line end, if any).
void debug_output(const char* text);

}  // namespace platform
