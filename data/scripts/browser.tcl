# The browser script: the client sources it first at start-up, before its configuration, when its
# command line names no script of its own (a script named there is sourced in its stead). It says
# what the client does with the player's web browser and where the inventory pages are.
#
# The player's own web browser stays open while the game runs, and the lobby's page is not opened
# again when the game ends ("browser_shutdown on" would close the one and open the other).
browser_shutdown off
# The inventory view's pages: the game folder's own html/inventory.
inventoryURLPath file://html/inventory
