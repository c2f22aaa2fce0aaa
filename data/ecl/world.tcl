# The world's look, run enciphered as world.ecl by the client's configuration script: the ground's
# tile sets, the day's light, the effect templates and the prototypes of the shipped models. The
# files named here are made by tools/korvan_make_world and tools/make_sound.py into varnel1.vrn.

# ---- The ground: four tile sets of three tiles (T<set>\tile<n>.bmp), every edge fitting every
# other; a region's number picks its set.
kv_add_property_set terrain_textures {
    {num_tile_sets 4}
    {num_tiles 3}
    {texture_dir_base_name T}
    {texture_base_name tile}
}
kv_add_property_set terrain_tile1 {{tile_edges {1 1 1 1}}}
kv_add_property_set terrain_tile2 {{tile_edges {1 1 1 1}}}
kv_add_property_set terrain_tile3 {{tile_edges {1 1 1 1}}}

# ---- The day: night, dawn, noon and dusk. The fog is the haze of the horizon on each side (east,
# north, west, south); the nights stay light enough to play in.
kv_add_property_set day_set_00 {
    {key_index 0}
    {sunlight_color {0.30 0.30 0.36}} {ambient_color {0.42 0.38 0.36}}
    {fog_color_e {0.16 0.15 0.18}} {fog_color_n {0.14 0.13 0.17}} {fog_color_w {0.15 0.14 0.17}} {fog_color_s {0.14 0.13 0.16}}
}
kv_add_property_set day_set_01 {
    {key_index 0.25}
    {sunlight_color {0.95 0.70 0.50}} {ambient_color {0.42 0.38 0.36}}
    {fog_color_e {0.86 0.62 0.45}} {fog_color_n {0.62 0.55 0.52}} {fog_color_w {0.50 0.48 0.52}} {fog_color_s {0.66 0.56 0.50}}
}
kv_add_property_set day_set_02 {
    {key_index 0.5}
    {sunlight_color {0.99 0.93 0.78}} {ambient_color {0.40 0.40 0.42}}
    {fog_color_e {0.72 0.70 0.64}} {fog_color_n {0.70 0.70 0.66}} {fog_color_w {0.72 0.70 0.64}} {fog_color_s {0.74 0.71 0.64}}
}
kv_add_property_set day_set_03 {
    {key_index 0.75}
    {sunlight_color {0.92 0.55 0.38}} {ambient_color {0.42 0.36 0.36}}
    {fog_color_e {0.50 0.44 0.50}} {fog_color_n {0.62 0.50 0.48}} {fog_color_w {0.84 0.52 0.38}} {fog_color_s {0.64 0.50 0.46}}
}

# ---- Effects. Sizes and distances are in world units (an avatar stands 240 tall); pictures
# whose names hold "_t_" are see-through where black.

# Firing: a flash at the muzzle with a brief light.
kv_add_property_set muzzle_flash_fx {
    {type animated_sprite} {pics {fx_flash_t_.bmp fx_spark_t_.bmp}} {dimensions {40 40}} {fps 20}
    {lifetime 0.15} {render_distance 20000} {hold_buffer 4} {spawn muzzle_light_fx}
}
kv_add_property_set muzzle_light_fx {
    {type light} {mean_color {1.0 0.8 0.4}} {delta_color {0.1 0.1 0.0}} {range 400} {lifetime 0.15}
    {render_distance 20000}
}
# The shot's trail: a tapering ribbon behind the bolt.
kv_add_property_set shot_trail_fx {
    {type strip} {texture fx_trail.bmp} {width 10} {max_segments 8} {max_vertices 18}
    {mean_color {1.0 0.8 0.5}} {render_distance 20000} {lifetime 2}
}
# A shot striking the ground or the air: a spark burst and a puff of dust.
kv_add_property_set shot_impact_fx {
    {type animated_sprite} {pics {fx_spark_t_.bmp fx_flash_t_.bmp fx_smoke_t_.bmp}} {dimensions {60 60}} {fps 12}
    {lifetime 0.4} {render_distance 20000} {hold_buffer 4} {spawn impact_sparks_fx}
}
kv_add_property_set shot_air_fx {
    {type animated_sprite} {pics {fx_spark_t_.bmp fx_flash_t_.bmp}} {dimensions {40 40}} {fps 12}
    {lifetime 0.25} {render_distance 20000} {hold_buffer 4}
}
kv_add_property_set impact_sparks_fx {
    {type particle_explosion} {num_particles 12} {delta_pos 4} {mean_vel_v {0 0 120}} {delta_vel 160}
    {mean_accel_v {0 0 -400}} {mean_color {1.0 0.7 0.3}} {delta_color {0.1 0.2 0.1}} {extent_md {6 2}}
    {lifetime_md {0.5 0.2}} {render_distance 20000} {lifetime 1}
}
# Being hit: a red splash across the view.
kv_add_property_set hit_effect_fx {
    {type animated_sprite} {pics fx_hit_t_.bmp} {dimensions {30 30}} {lifetime 3} {render_distance 20000}
}
# Explosions: a fireball that grows as it rises out of what blew up, flames bursting up from the
# ground it stood on, smoke rising after them, a light and a shock ring. A building's model goes a
# moment after the blast (its prototype's fx_boom_hang_around), so that the fire shows where it stood.
kv_add_property_set building_boom_fx {
    {type animated_sprite} {pics {fx_fire1_t_.bmp fx_fire2_t_.bmp fx_smoke_t_.bmp}} {dimensions {300 300}}
    {fps 4} {start_expansion_vel 200} {phy_vel_dt_ds {0 0 200}} {lifetime 1.5} {render_distance 30000}
    {spawn {boom_light_fx boom_ring_fx boom_flames_fx boom_smoke_fx}}
}
kv_add_property_set rover_boom_fx {
    {type animated_sprite} {pics {fx_fire1_t_.bmp fx_fire2_t_.bmp fx_smoke_t_.bmp}} {dimensions {160 160}}
    {fps 6} {start_expansion_vel 120} {lifetime 1} {render_distance 30000}
    {spawn {boom_light_fx boom_smoke_fx}}
}
kv_add_property_set boom_light_fx {
    {type light} {mean_color {1.0 0.6 0.2}} {delta_color {0.2 0.1 0.0}} {range 1200} {lifetime 0.8}
    {render_distance 30000}
}
kv_add_property_set boom_ring_fx {
    {type expanding_mesh} {mesh mesh/fx_ring.msh} {start_expansion_vel 600} {lifetime 0.8} {render_distance 30000}
}
# Flames: for a second, three every tenth of a second from anywhere on a building's footprint,
# shooting up (at most 24 alive at once); each burns for 0.8 s.
kv_add_property_set boom_flames_fx {
    {type new_emitter} {emit_fx boom_flame_fx} {num_emissions 3} {emission_frequency 0.1} {emitter_lifetime 0.8}
    {lifetime 1} {max_emitters 24} {dimensions {150 120}} {normal {0 0 1}} {velocity_im {300 400}}
    {delta_theta 0.4} {render_distance 30000}
}
kv_add_property_set boom_flame_fx {
    {type animated_sprite} {pics {fx_fire1_t_.bmp fx_fire2_t_.bmp}} {dimensions {140 140}} {fps 3}
    {start_expansion_vel 60} {lifetime 0.8} {render_distance 30000} {hold_buffer 24}
}
# Smoke: for three seconds, two puffs every quarter of a second rising from the blast's ground (at
# most 24 alive at once); each drifts up for two seconds.
kv_add_property_set boom_smoke_fx {
    {type new_emitter} {emit_fx smoke_puff_fx} {num_emissions 2} {emission_frequency 0.25} {emitter_lifetime 2}
    {lifetime 3} {max_emitters 24} {dimensions {120 100}} {normal {0 0 1}} {velocity_im {120 200}}
    {delta_theta 0.3} {render_distance 30000}
}
kv_add_property_set smoke_puff_fx {
    {type animated_sprite} {pics fx_smoke_t_.bmp} {dimensions {120 120}} {start_expansion_vel 60}
    {phy_vel_dt_ds {0 0 120 0.4 1.5}} {lifetime 2} {render_distance 30000} {hold_buffer 8}
}
# Building up and taking down: a column of light with sparks rising, and the same falling away; the
# sparks, twelve a second over the footprint, for two seconds.
kv_add_property_set build_fx {
    {type animated_sprite} {pics {fx_ring_t_.bmp fx_spark_t_.bmp}} {dimensions {500 500}} {fps 4} {lifetime 2}
    {render_distance 30000} {spawn {build_beam_fx build_sparks_fx}}
}
kv_add_property_set build_beam_fx {
    {type expanding_mesh} {mesh mesh/fx_beam.msh} {start_expansion_vel 300} {lifetime 2} {render_distance 30000}
}
kv_add_property_set build_sparks_fx {
    {type new_emitter} {emit_fx build_spark_fx} {num_emissions 3} {emission_frequency 0.25} {emitter_lifetime 2}
    {lifetime 2} {max_emitters 24} {dimensions {300 300}} {normal {0 0 1}} {render_distance 30000}
}
kv_add_property_set build_spark_fx {
    {type animated_sprite} {pics {fx_spark_t_.bmp fx_ring_t_.bmp}} {dimensions {40 40}} {fps 8}
    {phy_vel_dt_ds {0 0 300 0.3 1.5}} {lifetime 1} {render_distance 30000} {hold_buffer 16}
}
kv_add_property_set dismantle_fx {
    {type animated_sprite} {pics {fx_ring_t_.bmp fx_smoke_t_.bmp}} {dimensions {400 400}} {fps 3}
    {lifetime 1.2} {render_distance 30000} {spawn build_sparks_fx}
}
# Arriving by teleport: a ring of light and a beam where the traveller appears.
kv_add_property_set player_teleport_in_fx {
    {type expanding_mesh} {mesh mesh/fx_beam.msh} {start_expansion_vel 100} {lifetime 1.2} {render_distance 30000}
    {spawn teleport_ring_fx}
}
kv_add_property_set rover_teleport_in_fx {
    {type expanding_mesh} {mesh mesh/fx_beam.msh} {start_expansion_vel 160} {lifetime 1.2} {render_distance 30000}
    {spawn teleport_ring_fx}
}
kv_add_property_set teleport_ring_fx {
    {type animated_sprite} {pics fx_ring_t_.bmp} {dimensions {200 200}} {start_expansion_vel 150} {lifetime 1}
    {render_distance 30000}
}
# The force field struck: a ripple of its blue.
kv_add_property_set force_field_hit_fx {
    {type animated_sprite} {pics fx_ring_t_.bmp} {dimensions {300 300}} {start_expansion_vel 200} {lifetime 0.6}
    {render_distance 40000}
}
# Landing raises dust; repairs glow green; a drained transium spot and a leech give off sparks (the
# leech's, about six a second for as long as it draws); the chaos turret's pulse.
kv_add_property_set dust_fx {
    {type animated_sprite} {pics fx_dust_t_.bmp} {dimensions {120 60}} {start_expansion_vel 80} {lifetime 0.6}
    {render_distance 20000}
}
kv_add_property_set heal_fx {
    {type animated_sprite} {pics fx_heal_t_.bmp} {dimensions {80 80}} {phy_vel_dt_ds {0 0 80}} {lifetime 1.5}
    {render_distance 20000}
}
kv_add_property_set leech_fx {
    {type new_emitter} {emit_fx build_spark_fx} {num_emissions 1} {emission_frequency 0.15} {emitter_lifetime 1}
    {max_emitters 8} {dimensions {100 100}} {normal {0 0 1}} {render_distance 20000}
}
kv_add_property_set fx_hotspot_death {
    {type animated_sprite} {pics {fx_flash_t_.bmp fx_ring_t_.bmp}} {dimensions {200 200}} {fps 6} {lifetime 0.8}
    {render_distance 30000}
}
kv_add_property_set chaos_fx {
    {type expanding_mesh} {mesh mesh/fx_ring.msh} {start_expansion_vel 900} {lifetime 1} {render_distance 30000}
}

# ---- Prototypes.

# The avatar: two levels of detail (the near one up to 3000 units away), its animations (the roles
# the scene plays), its shadow, dust on landing; the bulk of items it carries, its hit points (the
# armor it wears adds to them), and the firm points that hold the weapon it readies (the blaster
# takes one of them).
kv_add_prototype 7 {
    {name Avatar}
    {ui_icon avatar.bmp}
    {info_page avatar.html}
    {inventory_capacity 20}
    {hit_points_max 100}
    {firmpoints 2}
    {static_model {{avatar.msh 30} {avatar_lo.msh}}}
    {anims {{default a_idle.anm} {turnleft a_leanl.anm} {turnright a_leanr.anm} {shoot a_fire.anm}
            {jump a_jump.anm} {land a_land.anm} {death a_die.anm}}}
    {shadow shadow_avatar.msh}
    {fx_dust dust_fx}
}

# The buildings, model 200 + their kind's number (the kind as the "building_type" keyword spells it,
# "tansportmatrix" included), with the name and the icon the lists show; each
# builds up in a few seconds with the build effect, is taken down with the dismantle effect and
# blows up with the explosion, its model going half a second after the blast. The inventory view
# shows the page of its kind (html/inventory/<page>).
foreach {model kind name icon shape seconds points page} {
    202 ArmorFactory {Armor Factory} armorfactory.bmp b_factory.msh 6 500 factory.html
    203 GearFactory {Gear Factory} gearfactory.bmp b_factory.msh 6 500 factory.html
    204 ResearchFacility {Research Facility} researchfacility.bmp b_lab.msh 6 500 factory.html
    205 RoverYard {Rover Yard} roveryard.bmp b_yard.msh 6 500 factory.html
    206 Warehouse Warehouse warehouse.bmp b_store.msh 2 100 stores.html
    207 WeaponPlant {Weapon Plant} weaponplant.bmp b_factory.msh 6 500 factory.html
    208 TransiumWell {Transium Well} transiumwell.bmp b_well.msh 5 400 well.html
    209 TransiumSilo {Transium Silo} transiumsilo.bmp b_silo.msh 5 400 stores.html
    210 Turret Turret turret.bmp b_turret.msh 4 300 defences.html
    211 Wall Wall wall.bmp b_wall.msh 2 300 defences.html
    212 TansportMatrix {Teleport Matrix} teleportmatrix.bmp b_teleport.msh 8 600 teleport.html
    214 TripMine {Trip Mine} tripmine.bmp b_mine.msh 2 50 defences.html
    215 ChaosTurret {Chaos Turret} chaosturret.bmp b_chaos.msh 6 400 defences.html
    216 SpotterTower {Spotter Tower} spottertower.bmp b_tower.msh 4 200 defences.html
    201 NerveCenter {Nerve Center} nervecenter.bmp b_nerve.msh 10 800 nervecenter.html
    1201 NerveCenter {Nerve Center} nervecenter.bmp b_nerve.msh 10 800 nervecenter.html
    2201 NerveCenter {Nerve Center} nervecenter.bmp b_nerve.msh 10 800 nervecenter.html
    3201 NerveCenter {Nerve Center} nervecenter.bmp b_nerve.msh 10 800 nervecenter.html
} {
    set keys [list [list name $name] [list ui_icon $icon] [list static_model $shape] [list building_type $kind] \
        [list build_time $seconds] [list hit_points_max $points] {fx_build build_fx} {fx_dismantle dismantle_fx} \
        {fx_boom building_boom_fx} {fx_boom_hang_around 0.5} {explode_sound 23} [list info_page $page]]
    # A chaos turret pulses once a second at the enemies within 1500 units of it each way (its
    # scan counts hundreds).
    if {$kind eq "ChaosTurret"} { lappend keys {fx_chaos chaos_fx} {scan 15} }
    # The stores: the bulk of items a warehouse holds, and a silo's transium (50 units a point); a
    # well holds what it draws up, 1000 units, until the camp takes it. A nerve center keeps up to
    # 20 building kits and a factory 10 kits of its kind, each built there (a kit takes one unit).
    if {$kind in {Warehouse TransiumSilo}} { lappend keys {inventory_capacity 40} }
    if {$kind in {TransiumWell NerveCenter}} { lappend keys {inventory_capacity 20} }
    if {$kind in {ArmorFactory GearFactory ResearchFacility RoverYard WeaponPlant}} { lappend keys {inventory_capacity 10} }
    # A nerve center is built only by a player of its corporation: each corporation has its own,
    # model 201 + 1000 for each corporation after the first (ziridor 201, diriv 1201, zavavoruzo
    # 2201, zeriduvedav 3201); the server hands a new camp the one of its player's corporation.
    if {$kind eq "NerveCenter"} { lappend keys [list corporation_id [expr {$model / 1000 + 1}]] }
    kv_add_prototype $model $keys
}

# The rover: a wheeled carrier with a turret, its engine's hum, its shadow and its wreck. Its turret
# mounts a beam weapon (weapon class 2) of up to two firm points: the blaster. Its hit points grow
# with the armor installed in it. It drives the server's paths at up to 2000 units a second (100
# units a second for each point of movement).
kv_add_prototype 301 {
    {name Rover}
    {ui_icon rover.bmp}
    {info_page rover.html}
    {inventory_capacity 10}
    {hit_points_max 100}
    {firmpoints 2}
    {movement 20}
    {weapon_class 2}
    {static_model rover.msh}
    {anims {{default r_idle.anm} {move r_move.anm} {stop r_stop.anm} {death r_die.anm}}}
    {shadow shadow_rover.msh}
    {continuous_sound 22}
    {fx_boom rover_boom_fx}
    {fx_heal heal_fx}
    {fx_leech leech_fx}
}

# Anything not yet built shows as a packed kit with a glow about it (the generic model 999).
kv_add_prototype 999 {{name Kit} {ui_icon kit.bmp} {static_model jitter.msh} {info_page kit.html}}
kv_add_property_set jitter_fx {
    {type animated_sprite} {pics fx_ring_t_.bmp} {dimensions {120 120}} {loop 1} {render_distance 20000}
}

# The region's own objects: the markers along its edge (model 558) and transium crystals (556).
kv_add_prototype 558 {{name Marker} {ui_icon marker.bmp} {static_model pylon.msh} {info_page marker.html}}
kv_add_prototype 556 {{name Crystal} {ui_icon crystal.bmp} {static_model crystal.msh} {info_page transium.html}}
# A transium spot: a ring lying on the ground that pulses as it is mined.
kv_add_property_set hotspot {
    {type expanding_mesh} {mesh mesh/fx_ring.msh} {transium_hotspot 1} {render_distance 30000}
}

# Items lying about: transium crystals (transium always shows model 480), and a case for armor,
# gear and modifiers. Each item shows its own icon (art\icons, drawn by make_interface_art.py).
# Armor is worn by avatars and installed in rovers (scope bits 0x02 and 0x08: players and rovers);
# while worn it adds 50 hit points and a firm point to its wearer. A modifier goes on a weapon or
# on armor (0x10 and 0x40).
# Transium set down holds up to 1000 units (50 a point), as much as an avatar carries.
kv_add_prototype 480 {{name Transium} {ui_icon transium.bmp} {static_model transium.msh} {info_page transium.html}
    {inventory_capacity 20}}
kv_add_prototype 402 {{name Armor} {ui_icon armor.bmp} {static_model item.msh} {info_page armor.html} {scope_to_mod 10}
    {hit_points_max 50} {firmpoints 1}}
kv_add_prototype 403 {{name Gear} {ui_icon gear.bmp} {static_model item.msh} {info_page gear.html}}
kv_add_prototype 404 {{name Modifier} {ui_icon modifier.bmp} {static_model item.msh} {info_page modifier.html}
    {scope_to_mod 80}}
# The siphon: gear that draws transium out of a well or a silo within 2000 units of its carrier,
# carried in the same case.
kv_add_prototype 405 {{name Siphon} {ui_icon siphon.bmp} {static_model item.msh} {gear_type siphon} {info_page gear.html}
    {range 20}}

# The shot: a glowing bolt with its trail, its impacts and its sound. A pulse (projectile type 5)
# flies straight at 4000 units a second (100 for each point of movement) and goes out at the end
# of its weapon's range.
kv_add_prototype 501 {
    {name Bolt}
    {movement 40}
    {projectile_type 5}
    {static_model bolt.msh}
    {fx_trail shot_trail_fx}
    {fx_impact shot_impact_fx}
    {fx_air_impact shot_air_fx}
    {explode_sound 21}
}

# The weapon: the blaster, held by avatars and mounted on rovers, firing bolts with a flash; a beam
# weapon (class 2) of one firm point. Held fire shoots a bolt every 0.3 seconds (the rate of fire
# counts tenths of a second between shots); its bolts, and a turret holding it, reach 4000 units
# (the range counts hundreds).
kv_add_prototype 7001 {
    {name Blaster}
    {ui_icon blaster.bmp}
    {info_page blaster.html}
    {static_model blaster.msh}
    {firmpoints 1}
    {rate_of_fire 3}
    {range 40}
    {weapon_class 2}
    {projectile_model 501}
    {fx_muzzle muzzle_flash_fx}
    {activate_sound 20}
}
