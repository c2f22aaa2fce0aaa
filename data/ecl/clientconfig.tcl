# The client's configuration script, run enciphered as clientconfig.ecl at start-up.

# The sound settings the client starts with: effects, music and voice volumes (0 to 100), the
# number of effect channels, and whether the jukebox folder replaces the music.
kv_add_property_set audio_Korvan_settings {
    {jukebox_on 0}
    {max_channels 16}
    {sound_volume 70}
    {music_volume 70}
    {voice_volume 100}
}

# The default key bindings. The mouse buttons reach the interface's widgets through the actions
# that emulate them; toggle bindings, so that the button's release acts as well.
bind add default Toggle-LeftButton PrimaryButton
bind add default Toggle-RightButton SecondaryButton
