# cmake -DIN=FILE -DOUT=FILE -P windows_text.cmake: a copy of a text file as
# every Windows editor reads it: CR LF line ends, and a UTF-8 byte-order mark
# where it holds more than ASCII, without which older Notepads take the text
# for the ANSI code page ("Ã " for "à"). Taken verbatim otherwise.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 mark)
string(FIND "${text}" "${mark}" at)
if(NOT at EQUAL 0)
  foreach(code RANGE 128 255)
    string(ASCII ${code} byte)
    string(FIND "${text}" "${byte}" at)
    if(at GREATER_EQUAL 0)
      set(text "${mark}${text}")
      break()
    endif()
  endforeach()
endif()
file(WRITE ${OUT} "${text}")
