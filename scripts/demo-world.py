#!/usr/bin/env python3
"""Writes the little world that the demo (and anyone trying the browser by hand) runs in:
the catalogue folder served as the update server's files, the price services' offers, and
the deployment configuration, all pointing at one vantro-devserver on 127.0.0.1:PORT.

    demo-world.py PORT FOLDER

FOLDER receives catalogue/prices.txt, catalogue/coupons.txt, price-offers.json and
vantro.conf. The demo shops and the product web site are reached in the browser under .test
host names on the same port; the add-on's own requests go to 127.0.0.1.
"""
import json
import os
import re
import sys


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit():
        sys.stderr.write(__doc__)
        return 2
    port, folder = sys.argv[1], sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    catalogue = os.path.join(folder, "catalogue")
    os.makedirs(catalogue, exist_ok=True)

    # Shops: host with port (the page check looks hosts up with their port), the product-page
    # pattern, the product-name path, back link, market and price service.
    shops = [
        ("kettleworld.test:%s" % port, r"/kettleworld/product/[a-z0-9-]+\.html", "//h1[@id='productTitle']", "", "en", "shopping"),
        ("teapotcorner.test:%s" % port, r"/teapotcorner/product/", "//div[@id='item']/span[@class='name']", "", "en", "pangora"),
        ("secondchance.test:%s" % port, r"/item/[0-9]+", "//h1", "", "en", "shopping"),
        ("electrobargain.test:%s" % port, r"/p/", "//h1", "", "en", "shopping"),
        ("homeandtea.test:%s" % port, r"/teapots/", "//h1", "", "en", "pangora"),
    ]
    with open(os.path.join(catalogue, "prices.txt"), "w") as f:
        for row in shops:
            f.write("|".join(row) + "\n")
    with open(os.path.join(catalogue, "coupons.txt"), "w") as f:
        f.write("kettleworld.test:%s|3|2|1201\n" % port)
        f.write("homeandtea.test:%s|1|0|1305\n" % port)

    # The price services answer with offers whose addresses carry the devserver's port.
    with open(os.path.join(here, "..", "devserver", "fixtures", "price-offers.json")) as f:
        offers = json.load(f)
    text = json.dumps(offers, indent=1)
    text = re.sub(r'"http://([a-z0-9.-]+\.test)/', lambda m: '"http://%s:%s/' % (m.group(1), port), text)
    with open(os.path.join(folder, "price-offers.json"), "w") as f:
        f.write(text)

    local = "127.0.0.1:%s" % port
    config = {
        "update.host": local,
        "web.host": "www.vantro.test:%s" % port,
        "partner.host": local,
        "shopping.host": local,
        "pangora.host.de": local,
        "pangora.host.uk": local,
        "pangora.host.it": local,
        "pangora.imagehost": "images.pangora.test:%s" % port,
    }
    with open(os.path.join(folder, "vantro.conf"), "w") as f:
        f.write("# Deployment configuration of the demo: every server is vantro-devserver.\n")
        for name, value in config.items():
            f.write("%s=%s\n" % (name, value))
    return 0


if __name__ == "__main__":
    sys.exit(main())
