# The game screen's interface script. The client runs it each time the game screen starts, in the
# interface's own interpreter, which knows dsource, add_campmark and set_quadrant_stat_update
# besides Tcl's own commands. It sets how often the world map asks the manager for its quadrant
# statistics: the world map's own three minutes.
set_quadrant_stat_update 3 minutes
