# Windows metafiles for the picture boxes: enhanced metafiles through libemf2svg (drawn by
# Qt SVG), metafiles through libwmf's raster device (its SVG output changes colours).
find_path(EMF2SVG_INCLUDE_DIR emf2svg.h REQUIRED)
find_library(EMF2SVG_LIBRARY emf2svg REQUIRED)
find_path(WMF_INCLUDE_DIR libwmf/api.h REQUIRED)
find_library(WMF_LIBRARY wmf REQUIRED)
find_library(WMFLITE_LIBRARY wmflite REQUIRED)
# libwmf's headers include FreeType's.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)

target_include_directories(qelvoqt PRIVATE ${EMF2SVG_INCLUDE_DIR} ${WMF_INCLUDE_DIR})
target_link_libraries(qelvoqt PRIVATE ${EMF2SVG_LIBRARY} ${WMF_LIBRARY} ${WMFLITE_LIBRARY} PkgConfig::FREETYPE)
