# Precompiled headers: the third-party headers nearly every unit parses (the standard
# library, Qt, Boost.JSON, GoogleTest). Parsing them took most of a unit's compile time.
# A precompiled header is bound to its compile flags and definitions, so each group of
# targets that compiles alike gets one (the app library, the engine, the host, the tests,
# the benchmarks, the fuzz targets) and the other members of the group reuse it.
# Only headers from outside the project belong here: a project header in a precompiled
# header would rebuild every unit on each edit. Turn off with -DVELMORA_PCH=OFF.

set(VELMORA_PCH_STD
  <algorithm> <cmath> <cstdint> <functional> <map> <memory> <optional> <string> <utility> <vector>)
set(VELMORA_PCH_QT_CORE
  <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QPointer> <QRegularExpression> <QSet>
  <QString> <QStringList> <QUrl>)
set(VELMORA_PCH_QT_GUI <QImage> <QPainter> <QPainterPath>)
set(VELMORA_PCH_QT_WIDGETS
  <QDialog> <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QMouseEvent> <QPushButton>
  <QScrollArea> <QVBoxLayout> <QWidget>)
set(VELMORA_PCH_JSON <boost/json.hpp>)

# velmora_precompile(TARGET KIND): KIND is engine (Qt Core/Gui), widgets (plus Qt Widgets),
# tests (plus GoogleTest and QTest) or bench (plus Google Benchmark).
function(velmora_precompile target kind)
  # GCC's precompiled headers (over 200 MB for these) take longer to load than a small unit
  # takes to parse them, and save nothing on large optimised units: Clang's only.
  if(NOT VELMORA_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  set(headers ${VELMORA_PCH_STD} ${VELMORA_PCH_QT_CORE} ${VELMORA_PCH_QT_GUI} ${VELMORA_PCH_JSON})
  if(NOT kind STREQUAL "engine")
    list(APPEND headers ${VELMORA_PCH_QT_WIDGETS} <QApplication>)
  endif()
  if(kind STREQUAL "tests")
    list(APPEND headers <gtest/gtest.h> <QTest>)
  elseif(kind STREQUAL "bench")
    list(APPEND headers <benchmark/benchmark.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # Without this Clang writes the headers' time stamps into the precompiled header, which
  # then differs on every configure and every unit that uses it misses the compiler cache.
  target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endfunction()

# velmora_precompile_in_group(GROUP TARGET KIND): the targets of GROUP compile alike; the
# first one precompiles its header (KIND as above), the others reuse it.
function(velmora_precompile_in_group group target kind)
  get_property(owner GLOBAL PROPERTY VELMORA_PCH_OWNER_${group})
  if(owner)
    if(VELMORA_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_precompile_headers(${target} REUSE_FROM ${owner})
    endif()
  else()
    velmora_precompile(${target} ${kind})
    set_property(GLOBAL PROPERTY VELMORA_PCH_OWNER_${group} ${target})
  endif()
endfunction()

# velmora_moc_when_needed(TARGET FILES...): moc runs only for targets whose files declare
# Qt meta-objects; the others (the tests, the benchmarks) skip the automatic moc step and
# its generated unit.
function(velmora_moc_when_needed target)
  set(needed OFF)
  foreach(file IN LISTS ARGN)
    file(STRINGS ${file} lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(lines)
      set(needed ON)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${needed})
endfunction()
