#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelo {

// ESC/POS byte streams for thermal receipt and label printers. Every function returns the bytes in a
// std::string and never touches a printer.

// Printed under an optional QR code on a receipt.
inline constexpr std::string_view PRODUCT_WEB_ADDRESS = "www.tarvelo.com";

// Initialise, leave multi-byte character mode, code page 437, centre: the start of every stream.
inline constexpr std::string_view ESCPOS_START{"\x1B\x40\x1C\x2E\x1B\x74\x00\x1B\x61\x01", 10};
// Feed to the cutter and cut partially; the print paths add it after a receipt.
inline constexpr std::string_view ESCPOS_CUT{"\x1D\x56\x42\x00", 4};
// Real-time status request, harmless to any printer: keeps an idle Bluetooth link awake.
inline constexpr std::string_view ESCPOS_STATUS_REQUEST{"\x10\x04\x01", 3};

// Text in code page 437; a character it lacks, and every control character (which a printer would take as a
// command), becomes "?".
std::string cp437_encode(std::string_view text);
// The ASCII characters of a text, others dropped: what barcode and QR data may hold.
std::string ascii_only(std::string_view text);

// The receipt stream, without a cut: the shop name and TOTAL lines magnified, the footer bold, every other line
// filled out to the width so the receipt prints as one centred block, and the sale reference as a Code 128
// barcode at the end. Width from `receipt_width` unless given.
std::string escpos_payload(std::string_view text, const std::optional<std::string>& qr_data = std::nullopt,
                           std::optional<int> width = std::nullopt);
// One Code 128 barcode (code set B) of at most 30 ASCII characters.
std::string _escpos_barcode(std::string_view data, int height = 64, bool hri = true);
// One centred QR code, model 2, error correction L.
std::string _escpos_qr(std::string_view data, int module = 4);
// Product labels: name in bold, an EAN-13 barcode for 13 digits or else Code 128, the price, a cut; at least
// one label whatever the count.
std::string escpos_label(std::string_view name, std::string_view code, std::string_view price_text, int copies = 1);

}  // namespace tarvelo
