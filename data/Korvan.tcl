# Korvan.tcl: the player's own start-up script, beside the program folder. The client sources it
# after its configuration and then calls the command Korvan that it defines.

proc Korvan {} {
    return
}
