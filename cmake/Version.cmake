# The version and the source revision of this build, for --version and the window's tooltip.
set(QELVO_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/Version.cpp)
add_custom_target(qelvo_version
  COMMAND ${CMAKE_COMMAND} -DQELVO_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DQELVO_VERSION=${PROJECT_VERSION}
          -DQELVO_OUTPUT=${QELVO_VERSION_SOURCE} -P ${CMAKE_SOURCE_DIR}/cmake/WriteVersion.cmake
  BYPRODUCTS ${QELVO_VERSION_SOURCE}
  COMMENT "Source revision"
  VERBATIM)
target_sources(qelvocore PRIVATE ${QELVO_VERSION_SOURCE})
add_dependencies(qelvocore qelvo_version)
