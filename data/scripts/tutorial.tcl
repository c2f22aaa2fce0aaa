# The tutorial for new players. The client runs this script in an interpreter of its own when the
# game-play screen is built. Each tutorial is a list of steps; a step waits for its condition,
# then its voice-over (sounds\<name>.mp3, spoken from the step's text at build time) plays and its
# text (a file under Tutorial/) is printed in the message window. The last text printed comes back
# after 30 quiet seconds, so each text says what to do next. A tutorial runs while the player is
# a newbie, in the home camp (or holding a land deed); the position is kept between runs.

kv_add_tutorial FirstSteps {
    {wait welcome {
        {delay 2}
        {voiceover tut_welcome}
        {text welcome.txt}
    }}
    {wait worldmap {
        {move worldview}
        {voiceover tut_worldmap}
        {text worldmap.txt}
    }}
    {wait selected {
        {select Building}
        {voiceover tut_selected}
        {text selected.txt}
    }}
    {wait camp {
        {move nerve}
        {voiceover tut_nervecenter}
        {text nervecenter.txt}
    }}
    {wait done {
        {delay 5}
        {voiceover tut_done}
        {text done.txt}
    }}
}

kv_add_tutorial Building {
    {enable LandDeed}
    {wait well {
        {build TransiumWell}
        {voiceover tut_well}
        {text well.txt}
    }}
    {wait stored {
        {stow Weapon}
        {voiceover tut_stored}
        {text stored.txt}
    }}
}
