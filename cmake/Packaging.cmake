# Installs the two programs as a Linux desktop program (menu entries, icons, AppStream metadata,
# manual pages, a systemd user unit) and packs them as Debian packages: cpack -G DEB.
# Nothing installed refers to the source or build folder.
include(GNUInstallDirs)

set(VQ371_HOMEPAGE "https://vq371.example.org"
    CACHE STRING "The project's home page, named in the packages and the AppStream metadata")
set(VQ371_MAINTAINER "The VQ-371 console developers <vq371@example.org>"
    CACHE STRING "Who answers for the packages")

set(vq371_data ${PROJECT_SOURCE_DIR}/data)
set(vq371_out ${PROJECT_BINARY_DIR}/data)
set(vq371_app_id org.example.vq371)
set(vq371_generated)

# Debian wants manuals and changelogs as gzip -9n: no file name or time stamp inside.
function(vq371_gzip input output)
    add_custom_command(OUTPUT ${output} COMMAND gzip -9n -c ${input} > ${output}
                       DEPENDS ${input} COMMENT "Compressing ${output}")
    set(vq371_generated ${vq371_generated} ${output} PARENT_SCOPE)
endfunction()

# The icon of one program in the hicolor theme: the scalable drawing and PNGs made from it.
function(vq371_icon program component body top)
    set(ICON_BODY ${body})
    set(ICON_TOP ${top})
    set(svg ${vq371_out}/icons/${vq371_app_id}.${program}.svg)
    configure_file(${vq371_data}/icons/printer.svg.in ${svg} @ONLY)
    install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            COMPONENT ${component})
    foreach(size 16 24 32 48 64 128 256)
        set(png ${vq371_out}/icons/${size}x${size}/${vq371_app_id}.${program}.png)
        add_custom_command(OUTPUT ${png}
                           COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
                           DEPENDS ${svg} COMMENT "Drawing ${png}")
        list(APPEND vq371_generated ${png})
        install(FILES ${png}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                COMPONENT ${component})
    endforeach()
    set(vq371_generated ${vq371_generated} PARENT_SCOPE)
endfunction()

# What every package carries in its documentation folder.
function(vq371_package_docs component package)
    install(FILES ${vq371_out}/copyright ${vq371_out}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

# A program's manual page in section 1.
function(vq371_manual program component)
    configure_file(${PROJECT_SOURCE_DIR}/man/${program}.1 ${vq371_out}/${program}.1 @ONLY)
    vq371_gzip(${vq371_out}/${program}.1 ${vq371_out}/${program}.1.gz)
    install(FILES ${vq371_out}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT ${component})
    set(vq371_generated ${vq371_generated} PARENT_SCOPE)
endfunction()

# A program's menu entry and AppStream metadata.
function(vq371_desktop program component)
    install(FILES ${vq371_data}/${vq371_app_id}.${program}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${component})
    set(metainfo ${vq371_out}/${vq371_app_id}.${program}.metainfo.xml)
    configure_file(${vq371_data}/${vq371_app_id}.${program}.metainfo.xml.in ${metainfo} @ONLY)
    install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
            COMPONENT ${component})
endfunction()

configure_file(${vq371_data}/copyright.in ${vq371_out}/copyright @ONLY)
configure_file(${vq371_data}/changelog.in ${vq371_out}/changelog @ONLY)
vq371_gzip(${vq371_out}/changelog ${vq371_out}/changelog.gz)

set(vq371_components)
if(TARGET ExemploVQ371)
    find_program(RSVG_CONVERT rsvg-convert REQUIRED)
    list(APPEND vq371_components console)
    install(TARGETS ExemploVQ371 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT console)
    vq371_manual(ExemploVQ371 console)
    vq371_desktop(console console)
    vq371_icon(console console "#37474f" "#546e7a")
    vq371_package_docs(console vq371-console)
endif()
if(TARGET vq371-emulator)
    list(APPEND vq371_components emulator)
    install(TARGETS vq371-emulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT emulator)
    vq371_manual(vq371-emulator emulator)
    # User units live under the prefix's lib, whatever the libraries' multiarch folder is.
    install(FILES ${vq371_data}/vq371-emulator.service DESTINATION lib/systemd/user
            COMPONENT emulator)
    if(VQ371_BUILD_WINDOW)
        vq371_desktop(emulator emulator)
        vq371_icon(emulator emulator "#00695c" "#26a69a")
    endif()
    vq371_package_docs(emulator vq371-emulator)
    # What a POS project's tests read: the job record's schema, the CI guide and the HTTP API.
    install(FILES ${PROJECT_SOURCE_DIR}/docs/job-record.schema.json ${PROJECT_SOURCE_DIR}/docs/ci.md
                  ${PROJECT_SOURCE_DIR}/docs/http.md ${PROJECT_SOURCE_DIR}/docs/http-api.schema.json
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vq371-emulator COMPONENT emulator)
endif()
add_custom_target(vq371_data ALL DEPENDS ${vq371_generated})

# One package per program: the virtual printer is wanted alone on a machine that only hosts a
# print queue, and the console alone on one that drives a real printer.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vq371)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VQ371_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "The VQ-371 console developers")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${vq371_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VQ371_HOMEPAGE})
# The libraries the programs link come from dpkg-shlibdeps; what they open at run time is added.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME vq371-console)
# Qt's own texts of the message boxes in Portuguese, which Qt loads at run time.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_SUGGESTS "vq371-emulator, cups")
set(CPACK_COMPONENT_CONSOLE_DESCRIPTION
    "test console for the VQ-371 thermal receipt printer
ExemploVQ371 is a window with one button per feature of the VQ-371 receipt
printer: text styles, alignment, barcodes, fiscal QR codes, the paper cut,
the cash drawer, a stored logo and the printer's status. Every command's
bytes are shown in a trace panel. It prints over a serial port or through a
CUPS queue and reads the status back over the serial line.")
set(CPACK_DEBIAN_EMULATOR_PACKAGE_NAME vq371-emulator)
# The Thai code tables print from TlwgMono.
set(CPACK_DEBIAN_EMULATOR_PACKAGE_DEPENDS
    "fonts-dejavu-core, fonts-tlwg-mono-ttf, libcpp-httplib0.11")
# Kanji and UTF-8 text's CJK characters, where installed; without it they print as boxes.
set(CPACK_DEBIAN_EMULATOR_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_COMPONENT_EMULATOR_DESCRIPTION
    "virtual VQ-371 thermal receipt printer
vq371-emulator acts as a VQ-371 receipt printer on a pseudo-terminal and on
raw TCP, the protocol of a CUPS socket:// queue. It answers status queries
from a simulated drawer, lid, paper sensor and feed button, transcribes
every command and draws each job as the printer would print it, one PNG per
cut. One process may be several printers, and a web page with an HTTP API
shows their jobs and changes their state. A systemd user unit keeps it
listening on 127.0.0.1:9100, with its page on 127.0.0.1:9180.")
include(CPack)
