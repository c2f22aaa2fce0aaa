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

# The controls: one row per action, in the order the controls page lists them, with the text
# the page shows and the default key. A row whose action holds "Section" is a heading; a row
# whose action holds "Reserved" shows a key the game-play screen keeps for itself (Escape, Tab,
# Return, the digits and Control with a digit), which no action may take. The mouse buttons
# reach the interface's widgets through the actions that emulate them, bound with Toggle, so
# that the button's release acts as well. The keys of the polled actions act while held.
apply {{rows} {
    set order {}
    set descriptions {}
    foreach row $rows {
        lassign $row action description key extra
        lappend order $action
        if {$extra ne ""} {
            lappend descriptions [list $action $description $extra]
        } else {
            lappend descriptions [list $action $description]
        }
        if {$key ne ""} {
            bind add default $key $action
        }
    }
    set_command_order $order
    set_command_descriptions $descriptions
}} {
    {MovementSection "Moving"}
    {MoveForward "Move forward" Up}
    {MoveBackward "Move backward" Down}
    {TurnLeft "Turn left" Left}
    {TurnRight "Turn right" Right}
    {StrafeLeft "Step left" ,}
    {StrafeRight "Step right" .}
    {AltMoveForward "Move forward (second key)" W}
    {AltMoveBackward "Move backward (second key)" S}
    {AltTurnLeft "Turn left (second key)" A}
    {AltTurnRight "Turn right (second key)" D}
    {AltStrafeLeft "Step left (second key)" Z}
    {AltStrafeRight "Step right (second key)" C}
    {Jump "Jump / camera up" Space}
    {NCDown "Camera down" X}
    {LookUp "Look up" Home}
    {LookDown "Look down" End}
    {ZoomIn "Zoom in (not built in the game)" Equals}
    {ZoomOut "Zoom out (not built in the game)" Subtract}
    {AutoLevel "Level the view" Control-L}
    {ToggleView "First or third person" V}
    {CombatSection "Fighting"}
    {PrimaryButton "Primary mouse click" Toggle-LeftButton}
    {SecondaryButton "Secondary mouse click" Toggle-RightButton}
    {ToggleSelectionState "Mouse look or pointer" L}
    {MouseLook "Mouse look while held" MiddleButton}
    {AttackModeToggle "Pointer while held" F}
    {Zoom "Sight zoom while held" K}
    {NextWeapon "Next weapon" Q}
    {NextGear "Next gear" E}
    {UseGear "Use gear" G}
    {EmergencyTeleport "Emergency teleport" Control-T}
    {ItemsSection "Items and transium"}
    {SuckTransium "Take in transium" T}
    {UnSuckTransium "Give out transium" Y}
    {Stow "Stow the selection" U}
    {RotateProxyLeft "Turn the building left" O}
    {RotateProxyRight "Turn the building right" P}
    {ViewsSection "Views"}
    {HelpView "Help" F1}
    {PlayfieldMode "Playfield" F2}
    {CampView "Camp view" F3}
    {NerveCenterMode "Nerve center" F4}
    {QuadrantView "World map" M}
    {InventoryView "Inventory" I}
    {MarketView "Market" B}
    {MapToggle "Radar mode" R}
    {MapZoom "Radar range" J}
    {ToggleNames "Names on or off (not built in the game)" N}
    {ToggleHud "Unit markers" H}
    {Toggle3DViewRect "View size" F12}
    {ListsSection "Lists"}
    {DisplayBuildings "Buildings list" F5}
    {DisplayRovers "Rovers list" F6}
    {DisplayWeapons "Weapons list" F7}
    {DisplayArmor "Armor list" F8}
    {DisplayGear "Gear list" F9}
    {DisplayModifiers "Modifiers list" F10}
    {DisplayJitters "Jitters list" F11}
    {PreviousMenu "Previous list" [}
    {NextMenu "Next list" ]}
    {PreviousMenuItem "Previous row" Insert}
    {NextMenuItem "Next row" Delete}
    {PageUp "List page up" PageUp}
    {PageDown "List page down" PageDown}
    {ActivateSelectedRecord "Ready the row's item" Semicolon}
    {DisplayItemMenu "The row's command" Apostrophe}
    {ExpandSelectedRecord "Rows in full" /}
    {ContractSelectedRecord "Rows in short" Accent}
    {HideAllMenus "Close the list" Backspace}
    {UnitsSection "Unit orders"}
    {SelectAllRovers "Select all rovers" Control-U}
    {SelectAllBuildings "Select all buildings" Control-B}
    {Attack "Attack" Control-A}
    {Defend "Defend" Control-D}
    {HoldPosition "Hold position" Control-H}
    {Patrol "Patrol" Control-P}
    {Sentry "Sentry" Control-S}
    {Flank "Flank" Control-F}
    {Sortie "Sortie" Control-O}
    {Retreat "Retreat" Control-R}
    {Regroup "Regroup" Control-G}
    {CeaseFire "Cease fire" Control-X}
    {FireAtWill "Fire at will" Control-W}
    {ChatSection "Chat and settings"}
    {SendChatMessage "Send the chat line" Control-Return}
    {ToggleChatGroup "Next chat group" Control-C}
    {InverseMouse "Invert the mouse" Control-V}
    {ToggleScrollSpeed "Edge scroll speed" Control-E}
    {ScreenKeysSection "Keys of the game screen"}
    {ReservedEscape "Back / options window" {} Escape}
    {ReservedTab "Step through the panel's rows" {} Tab}
    {ReservedReturn "Type a chat line" {} Return}
    {ReservedGroups "Select a unit group" {} 1-9}
    {ReservedGroupsSet "Make a unit group" {} Control-1-9}
}

# A key bound to a chat text (bind add custom KEY SendBoundMessage TEXT, in ../scriptbind.tcl or
# typed after "@") runs "chat TEXT": the text goes to the comm panel's current chat group as a
# chat line typed there goes, markup and all.
proc chat {text} {
    send_chat_line $text
}

# The interface hands the script console two requests through "cc gui": the avatar's groups when
# the game screen starts ("avatar info NAME groups") and the comm panel's mute switch ("client add
# mute NAME", "client remove mute NAME"), which mutes the player in the panel itself. The console
# takes them and does nothing more with them.
proc cc {args} {}

# The local player's top movement value: the per-frame step caps the avatar's movement, which
# its equipment and load give, at this value.
set_max_movement_speed 60

# The interface's pictures are read through the archives (the interface art lies in varnel5.vrn);
# a picture no archive holds is still taken from the disk.
set_varnel_on 1

# The world's look: the ground, the day, the effects and the shipped models' prototypes. A game
# folder without it still starts, on fog.
catch {dsource world.ecl}
