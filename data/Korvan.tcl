# Korvan.tcl: the player's own start-up script, beside the program folder. The client sources it
# after its configuration and then calls the command Korvan that it defines. The log-in to a game
# server goes here or in the script named on the command line, for example:
#   player_set_username ann
#   player_set_password s3cret
#   korvan_add_manager manager.example.org 7000

proc Korvan {} {
    return
}
