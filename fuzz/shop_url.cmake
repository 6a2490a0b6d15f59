vantro_add_fuzzer(shop_url LIBS vantro_addon)
