# Renames the host's bypass port in the LV2 manifest that the framework wrote.
# The framework labels it "Enabled", as Morvent labels its power switch, so a
# host would show two controls of that name.
#   cmake -DTTL=path/to/dsp.ttl -P NameLv2BypassPort.cmake
file(READ "${TTL}" ttl)
set(framework "lv2:designation lv2:enabled ;\n\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;")
set(ours "lv2:designation lv2:enabled ;\n\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Processing (host bypass)\" ;")
string(FIND "${ttl}" "${framework}" at)
if(at EQUAL -1)
    string(FIND "${ttl}" "${ours}" done)
    if(done EQUAL -1)
        message(FATAL_ERROR "${TTL}: the bypass port is not where the framework puts it")
    endif()
    return()
endif()
string(REPLACE "${framework}" "${ours}" ttl "${ttl}")
file(WRITE "${TTL}" "${ttl}")
