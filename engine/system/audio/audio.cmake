# Audio host: the audio state and plug-in loader, the sound-format
# registry, the WAV and OGG loaders, the codecs and the sound streams.
orq_add_engine_module(orq_audio)
target_sources(orq_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/audio_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_codecs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_wav.cpp)
