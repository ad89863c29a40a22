# Mends the LV2 Turtle that the framework writes, once it has written it:
#   cmake -DBUNDLE=path/to/Morvent.lv2 -DURI=<plug-in URI> -P MendLv2Turtle.cmake
#
# - The host's bypass port is labelled "Enabled", as Morvent labels its power
#   switch, so a host would show two controls of that name.
# - What sord_validate, with the LV2 specifications, finds wrong:
#   doap:maintainer and doap:release belong to a doap:Project; lv2:portProperty
#   belongs to ports, not to a parameter (its scale points still name Off and
#   On); ui:noUserResize is a feature, and this editor resizes anyway;
#   opts:interface is extension data, which the UI already declares it as;
#   the default preset's property for the program is defined nowhere.
# Each mend checks that the framework's text is there, or its own already.

function(mend file framework ours)
    file(READ "${BUNDLE}/${file}" ttl)
    string(FIND "${ttl}" "${framework}" at)
    if(at EQUAL -1)
        string(FIND "${ttl}" "${ours}" done)
        if(done EQUAL -1)
            message(FATAL_ERROR "${BUNDLE}/${file}: no \"${framework}\" where the framework puts it")
        endif()
        return()
    endif()
    string(REPLACE "${framework}" "${ours}" ttl "${ttl}")
    file(WRITE "${BUNDLE}/${file}" "${ttl}")
endfunction()

mend(dsp.ttl "lv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;"
             "lv2:symbol \"enabled\" ;\n\t\tlv2:name \"Processing (host bypass)\" ;")
mend(dsp.ttl "<${URI}:UI> ;\n\ta lv2:Plugin ;"
             "<${URI}:UI> ;\n\ta lv2:Plugin , doap:Project ;")
mend(dsp.ttl "\tlv2:maximum 1\t ;\n\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n\tlv2:scalePoint"
             "\tlv2:maximum 1\t ;\n\tlv2:scalePoint")
mend(ui.ttl "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;"
            "\t\topts:interface ,\n\t\tui:resize ;")
mend(ui.ttl "\tlv2:optionalFeature\n\t\tui:resize ,\n\t\topts:interface ,\n\t\topts:options ;"
            "\tlv2:optionalFeature\n\t\tui:resize ,\n\t\topts:options ;")
mend(manifest.ttl "state:state [ <${URI}:Program> \"0\"^^xsd:int ; ] .\n"
                  "state:state [ <${URI}:Program> \"0\"^^xsd:int ; ] .\n\n<${URI}:Program>\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n\trdfs:label \"Program\" ;\n\trdfs:comment \"The program a preset selects.\" .\n")
