# Reads the symbols of both programs (nm) and checks that each carries the classes
# of its links: a linker that dropped them would say nothing.
# Run by CTest: cmake -DNM=... -DFULLGAME=... -DQTECHAPTER=... -P this file.
set(network_link
  "darkwell::Socket::SendLine("
  "darkwell::Socket::SendBytes("
  "darkwell::Socket::ReceiveLine"
  "darkwell::Socket::ReceiveBytes"
  "darkwell::SocketServer::SocketServer("
  "darkwell::SocketServer::Accept()"
  "darkwell::SocketClient::SocketClient("
  "darkwell::SocketSelect::SocketSelect("
  "darkwell::cortar_elstring_socket()"
  "darkwell::cortar_coordenadas(")
set(serial_link
  "darkwell::Serial::Serial("
  "darkwell::Serial::ReadData("
  "darkwell::Serial::WriteData(")

function(symbols_of program out)
  execute_process(COMMAND ${NM} -C ${program} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm could not read ${program}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")
symbols_of(${FULLGAME} fullgame)
symbols_of(${QTECHAPTER} qtechapter)
foreach(program fullgame qtechapter)
  foreach(symbol ${network_link})
    string(FIND "${${program}}" "${symbol}" at)
    if(at EQUAL -1)
      string(APPEND failures "${program} lacks ${symbol}\n")
    endif()
  endforeach()
endforeach()
foreach(symbol ${serial_link})
  string(FIND "${fullgame}" "${symbol}" at)
  if(at EQUAL -1)
    string(APPEND failures "fullgame lacks ${symbol}\n")
  endif()
endforeach()
string(FIND "${qtechapter}" "darkwell::Serial::" at)
if(NOT at EQUAL -1)
  string(APPEND failures "qtechapter carries the serial link, which is fullgame's alone\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "both programs carry the network link; fullgame the serial link")
