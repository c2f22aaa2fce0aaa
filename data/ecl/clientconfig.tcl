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

# The display: its fixed defaults, the video settings the client starts with (the software
# renderer, full screen at 640 by 480, medium quality) and the four quality levels.
kv_add_property_set display_defaults {
    {ambient_color {0.3828125 0.3828125 0.40625}}
    {sunlight_color {0.98828125 0.92578125 0.76171875}}
    {sunlight_vector {1.0 0.0 -0.5}}
    {fog_color {0.523 0.504 0.406}}
}
kv_add_property_set video_Korvan_settings {
    {level med}
    {display_device 1002}
    {hardware_on false}
    {start_in_main_device true}
    {full_screen_width 640}
    {full_screen_height 480}
    {use_vertex_fog true}
    {texture_detail 100}
}
kv_add_property_set video_low_set {
    {shadows false} {dynamic_lights false} {model_detail true}
    {effects_detail 25} {brightness 50} {viewable_distance 0}
}
kv_add_property_set video_med_set {
    {shadows true} {dynamic_lights true} {model_detail true}
    {effects_detail 50} {brightness 50} {viewable_distance 50}
}
kv_add_property_set video_high_set {
    {shadows true} {dynamic_lights true} {model_detail false}
    {effects_detail 100} {brightness 50} {viewable_distance 100}
}
kv_add_property_set video_custom_set {
    {shadows true} {dynamic_lights true} {model_detail true}
    {effects_detail 50} {brightness 50} {viewable_distance 50}
}

# The default key bindings. The mouse buttons reach the interface's widgets through the actions
# that emulate them; toggle bindings, so that the button's release acts as well.
bind add default Toggle-LeftButton PrimaryButton
bind add default Toggle-RightButton SecondaryButton

# The movement keys: the arrows move and turn, the comma and the full stop strafe, the space bar
# jumps and Q readies the next weapon; W, S, A and D are the alternative keys.
bind add default Up MoveForward
bind add default Down MoveBackward
bind add default Left TurnLeft
bind add default Right TurnRight
bind add default , StrafeLeft
bind add default . StrafeRight
bind add default W AltMoveForward
bind add default S AltMoveBackward
bind add default A AltTurnLeft
bind add default D AltTurnRight
bind add default Space Jump
bind add default Q NextWeapon

# The local player's top movement value: the per-frame step caps the avatar's movement, which
# its equipment and load give, at this value.
set_max_movement_speed 60

# The world's look: the ground, the day, the effects and the shipped models' prototypes. A game
# folder without it still starts, on fog.
catch {dsource world.ecl}
