# The tutorial for new players. The client runs this script in an interpreter of its own when the
# game-play screen is built. Each tutorial is a list of steps; a step waits for its condition,
# then its text (a file under Tutorial/) is printed in the message window. The last text printed
# comes back after 30 quiet seconds, so each text says what to do next. A tutorial runs while the
# player is a newbie, in the home camp (or holding a land deed); the position is kept between runs.

kv_add_tutorial FirstSteps {
    {wait welcome {
        {delay 2}
        {text welcome.txt}
    }}
    {wait worldmap {
        {move worldview}
        {text worldmap.txt}
    }}
    {wait selected {
        {select Building}
        {text selected.txt}
    }}
    {wait camp {
        {move nerve}
        {text nervecenter.txt}
    }}
    {wait done {
        {delay 5}
        {text done.txt}
    }}
}

kv_add_tutorial Building {
    {enable LandDeed}
    {wait well {
        {build TransiumWell}
        {text well.txt}
    }}
    {wait stored {
        {stow Weapon}
        {text stored.txt}
    }}
}
