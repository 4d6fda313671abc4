-- What Ardour 7 makes of the LV2 bundle it finds on LV2_PATH: Mid and Side as its controls show
-- them, then two seconds of a test take rendered through the plug-in with the two levels set
-- through those controls. Run by tools/ardour-lv2-check, which says what the render holds.
local dir = os.getenv ("SESSION_DIR")
local midLevel, sideLevel = tonumber (os.getenv ("MID_LEVEL")), tonumber (os.getenv ("SIDE_LEVEL"))

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
assert (create_session (dir, "tervane", 48000), "no session")

local track = Session:new_audio_track (2, 2, nil, 1, "take", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local take = ARDOUR.LuaAPI.new_plugin (Session, "Tervane test take", ARDOUR.PluginType.Lua, "")
assert (not take:isnil (), "no test take")
track:add_processor_by_index (take, 0, nil, true)

local plugin = ARDOUR.LuaAPI.new_plugin (Session, "https://orvaaudio.com/plugins/tervane64bit", ARDOUR.PluginType.LV2, "")
assert (not plugin:isnil (), "the plug-in is not on LV2_PATH")
track:add_processor_by_index (plugin, 1, nil, true)

-- The plug-in's levels are LV2 parameters, which the insert offers as controls.
local automatable = plugin:to_insert ():to_automatable ()
local controls = {}

for parameter in automatable:all_automatable_params ():iter () do
  local control = automatable:automation_control (parameter, false)
  local name = control:name ():match (":(%a+)$")

  if name == "Mid" or name == "Side" then
    local d = control:desc ()
    print (string.format ("%s: from %g to %g, default %g, starts at %g", name, d.lower, d.upper, d.normal, control:get_value ()))
    controls[name] = control
  end
end

assert (controls.Mid and controls.Side, "no Mid and Side controls")
controls.Mid:set_value (midLevel, PBD.GroupControlDisposition.NoGroup)
controls.Side:set_value (sideLevel, PBD.GroupControlDisposition.NoGroup)
print (string.format ("set through the controls: Mid %g, Side %g", controls.Mid:get_value (), controls.Side:get_value ()))

local export = Session:simple_export ()
export:set_folder (dir)
export:set_name ("render")
export:set_range (0, 2 * 48000)
export:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348") -- Ardour's "WAV @ session-rate"
assert (export:run_export (), "the export failed")
Session:save_state ("", false, false, false, false, false)
close_session ()
