# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (cpack -G DEB), built by scripts/package.sh from a
# Release tree configured with SNAPVANE_DEBIAN_DOCS=ON. Its dependencies
# come from dpkg-shlibdeps over the installed binaries.
set(CPACK_PACKAGE_NAME snapvane)
set(CPACK_PACKAGE_VENDOR "Snapvane developers")
set(CPACK_PACKAGE_CONTACT "Snapvane developers <snapvane@snapvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen capture tool and image touch-up workspace")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis is the summary above; this is the extended description
# (CPack indents it and marks the empty line as a paragraph break).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Snapvane captures the desktop, the active window, a dragged rectangle or a
single window under the mouse on an X11 desktop. Every capture opens as a
page of a tabbed workspace where it can be zoomed, selected, cropped,
rotated, resampled, recoloured, put through effects, printed and saved as
BMP, JPEG, GIF, PCX, PNG, TIFF, TGA or PBM/PGM/PPM.

snapvane-cli converts and processes images and captures the screen from
the command line.")
# The Qt platform plugins for X11 and Wayland are loaded at run time, so no
# library dependency names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
# The capture sound needs the sound theme that has "screen-capture" and the
# event-sound library's output to the desktop's sound server; without them
# captures are silent.
# In a Wayland session the captures come from the desktop portal, and a
# copied picture outlives the program through wl-copy.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "sound-theme-freedesktop, libcanberra-pulse, xdg-desktop-portal, wl-clipboard")
include(CPack)
