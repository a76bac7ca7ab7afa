# The program's model: its code, and media/model.tlh written by tlhwrite.
target_sources(halcyra_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/demo_model.cpp)
orq_tlhwrite(halcyra_model OUTPUT ${ORQ_MEDIA_DIR}/model.tlh COMMAND demo ${ORQ_MEDIA_DIR}/model.tlh)
add_dependencies(halcyra halcyra_model)
halcyra_pack_media(TARGET halcyra_model FILES ${ORQ_MEDIA_DIR}/model.tlh)
