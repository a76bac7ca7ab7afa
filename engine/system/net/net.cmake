# Downloads (FTP and HTTP), opening web pages, the update-information file.
orq_add_engine_module(orq_net)
target_sources(orq_net PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/net.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update.cpp)
if(ORQ_WINDOWS)
  target_sources(orq_net PRIVATE ${CMAKE_CURRENT_LIST_DIR}/win32/net_win32.cpp)
  target_link_libraries(orq_net PUBLIC wininet shell32)
else()
  target_sources(orq_net PRIVATE ${CMAKE_CURRENT_LIST_DIR}/posix/net_posix.cpp)
endif()
