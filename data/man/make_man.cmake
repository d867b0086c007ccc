# cmake -DCLI=path/to/orvella-cli -DOUT=orvella-cli.1 -DVERSION=x.y.z -P make_man.cmake
# Writes orvella-cli's manual page around the program's own --help text, so the two never
# disagree.
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed")
endif()
# troff: backslashes escaped, and no line may start with a dot or a quote.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
file(WRITE ${OUT} ".TH ORVELLA-CLI 1 \"\" \"Orvella ${VERSION}\" \"User Commands\"
.SH NAME
orvella-cli \\- header facts and conversions of image files
.SH DESCRIPTION
.nf
${help}.fi
.SH SEE ALSO
.BR orvella (1)
")
