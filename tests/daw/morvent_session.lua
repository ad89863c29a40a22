-- Drives a headless Ardour session with Morvent on a stereo track.
--
--   ardour7-lua morvent_session.lua record SESSION_DIR
--       a new session whose stereo track "Car" holds a recorded region;
--       prints "REGION <length in samples>"
--   ardour7-lua morvent_session.lua render SESSION_DIR LV2|VST3 LEVEL_DB EXPORT_DIR
--       inserts Morvent, sets its level, saves, then exports the region's span
--       as float WAV; prints the values the host reads before and after, and
--       "SAVED" once the session is on disk
--   ardour7-lua morvent_session.lua reopen SESSION_DIR LV2|VST3 EXPORT_DIR
--       opens the saved session again, prints the values the host reads and
--       exports the region's span once more
--
-- The Dummy backend stands in for an audio interface. Ardour's Lua has no
-- file import, so the caller replaces the recorded region's files.

local mode, folder = arg[1], arg[2]
local name = "morvent"
local lv2Uri = "https://quelmaraudio.com/plugins/morvent"

local function wait (seconds)
	ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000))
end

local function fail (message)
	print ("FAILED " .. message)
	os.exit (1)
end

local function carTrack ()
	local route = Session:route_by_name ("Car")
	if route:isnil () then fail ("no track Car") end
	return route:to_track ()
end

local function firstRegion (track)
	for region in track:playlist ():region_list ():iter () do return region end
	fail ("the track holds no region")
end

local function morvent (track)
	local processor = track:nth_plugin (0)
	if processor:isnil () then fail ("no plug-in on the track") end
	return processor
end

-- The controls the host shows for the plug-in's power switch and level.
local function controls (processor)
	local automatable = processor:to_automatable ()
	local found = {}

	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		if not control:isnil () then
			local label = control:name ()
			if label:find ("enabled$") or label == "Enabled" then found.enabled = control end
			if label:find ("level$") or label == "Level" then found.level = control end
		end
	end

	if found.enabled == nil or found.level == nil then fail ("the host shows no Enabled or Level control") end
	return found
end

-- An LV2 property holds the level in decibels; a VST3 parameter is normalised.
local function levelToControl (format, db)
	if format == "VST3" then return (db + 24) / 48 end
	return db
end

local function levelFromControl (format, value)
	if format == "VST3" then return value * 48 - 24 end
	return value
end

local function printValues (when, format, processor)
	local c = controls (processor)
	print (string.format ("VALUES %s enabled=%.4f level=%.4f", when, c.enabled:get_value (), levelFromControl (format, c.level:get_value ())))
end

local function exportRegion (track, exportFolder)
	local length = firstRegion (track):length ():samples ()
	local export = Session:simple_export ()
	if not export:set_preset ("6a3e8d06-58cd-4b0e-9c5b-4f2c4e1a7e21") then fail ("no float WAV export preset") end
	export:set_folder (exportFolder)
	export:set_range (0, length)
	if not export:check_outputs () then fail ("nothing to export") end
	if not export:run_export () then fail ("export failed") end
end

AudioEngine:set_backend ("None (Dummy)", "", "")

if mode == "record" then
	create_session (folder, name, 48000)
	local track = Session:new_audio_track (2, 2, nil, 1, "Car", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait (2)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait (0.5)
	Session:disable_record (false, false)
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)

	local regions = track:playlist ():region_list ()
	if regions:size () ~= 1 then fail ("recorded " .. regions:size () .. " regions") end
	local region = firstRegion (track)
	print (string.format ("REGION %d %d", region:position ():samples (), region:length ():samples ()))
	Session:save_state ("", false, false, false, false, false)
	close_session ()

elseif mode == "render" then
	local format, level, exportFolder = arg[3], tonumber (arg[4]), arg[5]
	load_session (folder, name)
	local track = carTrack ()

	-- Played from disk only, with the region's own gain: no fades.
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
	local region = firstRegion (track):to_audioregion ()
	region:set_fade_in_active (false)
	region:set_fade_out_active (false)

	local processor
	if format == "LV2" then
		processor = ARDOUR.LuaAPI.new_plugin (Session, lv2Uri, ARDOUR.PluginType.LV2, "")
	else
		processor = ARDOUR.LuaAPI.new_plugin (Session, "Morvent", ARDOUR.PluginType.VST3, "")
	end
	if processor:isnil () then fail ("Ardour cannot find Morvent as " .. format) end
	track:add_processor_by_index (processor, 0, nil, true)
	wait (1)
	printValues ("inserted", format, processor)

	controls (processor).level:set_value (levelToControl (format, level), PBD.GroupControlDisposition.NoGroup)
	wait (1)
	printValues ("set", format, processor)

	-- Saved before the export: the tool's exporter sometimes crashes the
	-- process once its file is written, with or without a plug-in.
	Session:save_state ("", false, false, false, false, false)
	print ("SAVED")
	exportRegion (track, exportFolder)
	close_session ()

elseif mode == "reopen" then
	local format, exportFolder = arg[3], arg[4]
	load_session (folder, name)
	wait (1)
	local track = carTrack ()
	printValues ("reopened", format, morvent (track))
	exportRegion (track, exportFolder)
	close_session ()

else
	fail ("unknown mode " .. tostring (mode))
end
