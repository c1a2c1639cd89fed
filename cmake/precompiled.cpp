// The standard headers every library shares, parsed once (see vexi_share_standard_headers).
