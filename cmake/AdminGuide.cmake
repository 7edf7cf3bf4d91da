# Builds the administrator's guide, one HTML page, from the project's own documents: the chapters
# of README.md that are for the people who run the router (not those on building, tests and code)
# and docs/configuration.md, converted by cmark-gfm (GitHub-flavoured Markdown, for the tables).
#
#   cmake -DCMARK=<cmark-gfm> -DREADME=<README.md> -DCONFIGURATION=<configuration.md>
#         -DVERSION=<x.y.z.w> -DOUTPUT=<AdminGuide.html> -P AdminGuide.cmake

foreach(var CMARK README CONFIGURATION OUTPUT)
  if(NOT ${var})
    message(FATAL_ERROR "AdminGuide.cmake: ${var} not given")
  endif()
endforeach()

# The README's chapters that go into the guide, in this order, with the anchor each gets.
set(readme_chapters
  "Trying the router|trying"
  "The Router program|router"
  "The configuration program|telvane"
  "The status monitor|monitor"
  "Plug-ins|plugins"
  "What waits to be forwarded|spool"
  "Data folder|data-folder"
  "What the system does not do|limits")

file(READ "${README}" readme)
file(READ "${CONFIGURATION}" configuration)
get_filename_component(work "${OUTPUT}" DIRECTORY)
set(fragment "${work}/AdminGuide.fragment.md")

# Markdown to HTML (an HTML fragment).
function(to_html markdown out)
  file(WRITE "${fragment}" "${markdown}")
  execute_process(COMMAND "${CMARK}" --extension table --extension autolink --to html "${fragment}"
                  OUTPUT_VARIABLE html RESULT_VARIABLE rc ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmark-gfm failed (${rc}): ${errors}")
  endif()
  set(${out} "${html}" PARENT_SCOPE)
endfunction()

# One "## " chapter of the README: from its heading to the next one (or the end).
function(readme_chapter title out)
  string(FIND "${readme}" "\n## ${title}\n" begin)
  if(begin EQUAL -1)
    message(FATAL_ERROR "README.md has no chapter \"${title}\"")
  endif()
  math(EXPR begin "${begin} + 1")
  string(SUBSTRING "${readme}" ${begin} -1 rest)
  string(LENGTH "## ${title}\n" heading)
  string(SUBSTRING "${rest}" ${heading} -1 body)
  string(FIND "${body}" "\n## " end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${body}" 0 ${end} body)
  endif()
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

# The README's links to the configuration document point into the guide.
string(REPLACE "(docs/configuration.md)" "(#configuration)" readme "${readme}")
string(REPLACE "[docs/configuration.md]" "[the chapter on router.xml]" readme "${readme}")

# The introduction: the README's text between its title and its first chapter.
string(FIND "${readme}" "\n## " first)
string(SUBSTRING "${readme}" 0 ${first} intro)
string(REGEX REPLACE "^# [^\n]*\n" "" intro "${intro}")
to_html("${intro}" intro_html)

set(contents "")
set(chapters "")
foreach(entry IN LISTS readme_chapters)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 title)
  list(GET parts 1 anchor)
  readme_chapter("${title}" body)
  to_html("${body}" html)
  string(APPEND contents "<li><a href=\"#${anchor}\">${title}</a></li>\n")
  string(APPEND chapters "<section id=\"${anchor}\">\n<h2>${title}</h2>\n${html}</section>\n")
endforeach()

# docs/configuration.md: its title becomes the chapter's heading, its chapters sections of it.
string(REGEX MATCH "^# ([^\n]*)\n" title_line "${configuration}")
set(configuration_title "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^# [^\n]*\n" "" configuration "${configuration}")
set(configuration "\n${configuration}")
string(REPLACE "\n### " "\n#### " configuration "${configuration}")
string(REPLACE "\n## " "\n### " configuration "${configuration}")
string(SUBSTRING "${configuration}" 1 -1 configuration)
to_html("${configuration}" configuration_html)
to_html("${configuration_title}" configuration_heading)
string(REGEX REPLACE "^<p>(.*)</p>\n?$" "\\1" configuration_heading "${configuration_heading}")
string(APPEND contents "<li><a href=\"#configuration\">${configuration_heading}</a></li>\n")
string(APPEND chapters
  "<section id=\"configuration\">\n<h2>${configuration_heading}</h2>\n${configuration_html}</section>\n")

file(REMOVE "${fragment}")
set(version_line "")
if(VERSION)
  set(version_line "<p class=\"version\">Version ${VERSION}</p>\n")
endif()
file(WRITE "${OUTPUT}.tmp" "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>Quendra DICOM router: administrator's guide</title>
<style>
body { font-family: sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
code, pre { font-family: monospace; background: #f4f4f4; }
pre { padding: 0.5em; overflow-x: auto; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
h2 { border-bottom: 1px solid #bbb; margin-top: 2em; }
.version { color: #555; }
</style>
</head>
<body>
<h1>Quendra DICOM router: administrator's guide</h1>
${version_line}${intro_html}<h2>Contents</h2>
<ul>
${contents}</ul>
${chapters}</body>
</html>
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
