# The settings script. The client runs it at start-up, after clientconfig.ecl, and the options
# pages run it again whenever they are built or have written a settings file. It defines the
# player's own settings, which the audio and video pages write one folder above the program's:
# audio_user_settings from ../audiouser.tcl; video_user_settings and video_custom_set from
# ../videouser.tcl. Without those files the game's settings of clientconfig.ecl hold.
#
# It runs with only kv_add_property_set and kv_add_prototype besides Tcl's own commands. A damaged
# file does not keep the other one from being read; the failures are reported together.
set failures {}
foreach settings {../audiouser.tcl ../videouser.tcl} {
    if {[file exists $settings] && [catch {source $settings} why]} {
        lappend failures "$settings: $why"
    }
}
if {[llength $failures] > 0} {
    error [join $failures "; "]
}
