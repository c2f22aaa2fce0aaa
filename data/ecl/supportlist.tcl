# The comm panel's "UN Support" list, run enciphered as supportlist.ecl when the game screen
# starts: the game's support staff a player can reach from the panel. Each line gives the name,
# the same-corporation flag, the player number and the corporation.
add_support_member "Korvan Help Desk" 0 1 0
add_support_member "Game Master" 0 2 0
