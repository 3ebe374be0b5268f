# White-light colour of conoscopic maps: the maps' transmission spectra
# handed to the library's calvera_colour_of_spectra (CIE 1931 XYZ under a
# CIE illuminant and their sRGB encoding), and the colour drawn per cell.
# The arithmetic and its tables live in the library; these functions only
# shape the maps' arrays and draw.

# The illuminants the library knows, by name, with their codes.
colour_illuminants <- c(D65 = 0L, A = 1L, E = 2L)

# Per-cell colour of a map: `transmission` holds n_angle x n_azimuth cells
# at each of the wavelengths (in `unit`). Returns a list of six n_angle x
# n_azimuth matrices X, Y, Z, red, green, blue and the illuminant's name.
conoscope_colour <- function(transmission, wavelength, unit, illuminant, call) {
  if (is.null(unit)) {
    argument_error(paste0("'unit' is missing: colour = TRUE needs the wavelengths in ",
                          "\"nm\" or \"um\""), call)
  }
  nm <- to_um(wavelength, unit, call) * 1000
  if (anyDuplicated(nm) > 0) {
    argument_error("'wavelength' must hold distinct values for colour = TRUE", call)
  }
  shape <- dim(transmission)[1:2]
  cells <- shape[1] * shape[2]
  # Cell fastest, wavelengths in increasing order.
  order_nm <- order(nm)
  fractions <- matrix(as.double(transmission), nrow = cells)[, order_nm, drop = FALSE]
  out <- .Call(C_calvera_r_colour, colour_illuminants[[illuminant]], nm[order_nm],
               as.vector(fractions))
  refused <- out$status == 7L
  if (any(refused)) {
    argument_error("the wavelengths cannot be coloured: they must be finite and positive",
                   call)
  }
  as_map <- function(row, from) matrix(from[row, ], nrow = shape[1], ncol = shape[2])
  list(X = as_map(1, out$xyz), Y = as_map(2, out$xyz), Z = as_map(3, out$xyz),
       red = as_map(1, out$rgb), green = as_map(2, out$rgb), blue = as_map(3, out$rgb),
       illuminant = illuminant)
}

# The colour columns of as.data.frame(), repeated for every wavelength's
# rows (`maps` of them).
colour_columns <- function(colour, maps) {
  column <- function(m) rep(as.vector(m), times = maps)
  data.frame(X = column(colour$X), Y = column(colour$Y), Z = column(colour$Z),
             red = column(colour$red), green = column(colour$green),
             blue = column(colour$blue))
}

# The cells' fill colours: sRGB (already clipped to [0, 1] by the library);
# a cell the library could not colour (a NaN transmission) is left white.
colour_fill <- function(colour) {
  fill <- rep("#FFFFFF", length(colour$red))
  known <- !is.na(colour$red) & !is.na(colour$green) & !is.na(colour$blue)
  fill[known] <- grDevices::rgb(colour$red[known], colour$green[known], colour$blue[known])
  fill
}
