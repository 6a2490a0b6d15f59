# The price services' routes: the deployment configuration for the accounts and keys they
# check, nlohmann-json for the fixture of products and offers.
find_package(nlohmann_json REQUIRED)
target_link_libraries(vantro-devserver PRIVATE vantro_platform_config nlohmann_json::nlohmann_json)
target_compile_definitions(vantro-devserver PRIVATE
  VANTRO_PRICE_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/price-offers.json")
