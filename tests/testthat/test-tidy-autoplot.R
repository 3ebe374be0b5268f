# autoplot() of every result: the plots draw, and what they draw is the
# result's data.

skip_if_not_installed("ggplot2")

# The built plot (its layers' data after the statistics and scales), with
# the plot drawn on a file device on the way.
built_and_drawn <- function(plot) {
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit({
    grDevices::dev.off()
    unlink(path)
  })
  built <- ggplot2::ggplot_build(plot)
  print(plot)
  built
}

# A 25 um nematic layer in air, its optic axis along the normal.
upright_cell <- function() {
  uniaxial_stack(eps_o = c(1, 1.52^2, 1), eps_e = c(1, 1.72^2, 1), thickness = c(0, 25, 0))
}

# A film of silica on a silicon-like substrate, thick enough that Delta
# crosses the end of its interval over the angles of incidence.
oxide_on_silicon <- function(d) {
  uniaxial_stack(eps_o = c(1, 1.46^2, (3.88 + 0.02i)^2), thickness = c(0, d, 0))
}

test_that("every result draws with autoplot() and without warnings", {
  old <- options(calvera.angle_unit = "deg")
  on.exit(options(old))
  sweep <- solve_4x4(glass_film_air(), angle = seq(0, 80, 10), wavelength = 0.6328)
  metal <- uniaxial_stack(eps_o = c(2.25, -11.6 + 1.2i, 1), thickness = c(0, 0.045, 0))
  model <- function(p, wavelength) oxide_on_silicon(p$d)
  truth <- ellipsometry(oxide_on_silicon(0.1), angle = c(60, 70), wavelength = 0.6328)
  data <- data.frame(wavelength = 0.6328, angle = c(60, 70), Psi = truth$Psi_pp + 0.01,
                     Delta = truth$Delta_pp - 0.02)
  fit <- fit_stack(model, data, start = c(d = 0.09), unit = "um", angle_unit = "deg",
                   uncertainty = c(Psi = 0.02, Delta = 0.05))
  results <- list(
    solve_4x4 = sweep,
    solve_2x2 = solve_2x2(upright_cell(), angle = 20, psi = seq(0, 90, 10),
                          wavelength = 0.55),
    raw_2x2 = solve_2x2(upright_cell(), angle = seq(0, 40, 10), wavelength = 0.55,
                        raw = TRUE),
    ellipsometry = ellipsometry(sweep),
    generalised_ellipsometry = generalised_ellipsometry(sweep),
    mueller = mueller(sweep),
    stokes = stokes(sweep, "rcp"),
    conoscope = conoscope(upright_cell(), 0.55, n_angle = 6, n_azimuth = 16),
    field_profile = field_profile(metal, angle = 45, wavelength = 0.6328),
    absorption = absorption(metal, angle = seq(0, 80, 10), wavelength = 0.6328),
    mueller_sweep = average_mueller(glass_film_air(), angle = seq(0, 80, 10),
                                    wavelength = 0.6328, bandwidth = 0.01,
                                    nodes = list(spectral = 3)),
    measurements = read_measurements(test_path("fixtures", "measurements",
                                               "good_ellipsometry.csv")),
    fit = fit)
  for (name in names(results)) {
    plot <- ggplot2::autoplot(results[[name]])
    expect_s3_class(plot, "ggplot")
    expect_silent(built_and_drawn(plot))
  }
  # The other views of some results draw too.
  views <- list(
    amplitudes = ggplot2::autoplot(sweep, quantities = c("rpp", "tsp"), part = c("Re", "Arg")),
    mueller_entries = ggplot2::autoplot(generalised_ellipsometry(sweep), which = "mueller"),
    field_components = ggplot2::autoplot(results$field_profile, quantities = c("Ex", "Ez"),
                                         part = c("Mod", "Arg")),
    averaged_entries = ggplot2::autoplot(results$mueller_sweep, which = "mueller"))
  for (name in names(views)) expect_silent(built_and_drawn(views[[name]]))
})

test_that("a sweep is drawn as its long table against the point column that varies", {
  sweep <- solve_4x4(glass_film_air(), angle = seq(0, 1.2, 0.1), wavelength = 0.6328)
  built <- built_and_drawn(ggplot2::autoplot(sweep))
  lines <- built$data[[1]]
  long <- calvera_long(sweep, quantities = c("Rpp", "Rss", "Tpp", "Tss"))
  # One line per quantity, each through that quantity's values.
  expect_identical(length(unique(lines$group)), 4L)
  for (g in unique(lines$group)) {
    on_line <- lines[lines$group == g, ]
    q <- levels(long$quantity)[g]
    expect_equal(on_line$x, sweep$angle)
    expect_equal(on_line$y, sweep[[q]], info = q)
  }
  # A rotation scan is drawn against psi; complex amplitudes in one panel
  # per part.
  scan <- solve_2x2(upright_cell(), angle = 0.3, psi = seq(0, 1.5, 0.25), wavelength = 0.55)
  built <- ggplot2::ggplot_build(ggplot2::autoplot(scan, quantities = "tpp",
                                                   part = c("Re", "Im")))
  expect_identical(nrow(built$layout$layout), 2L)
  expect_equal(sort(unique(built$data[[1]]$x)), scan$psi)
  expect_equal(sort(built$data[[1]]$y), sort(c(Re(scan$tpp), Im(scan$tpp))))
  expect_error(ggplot2::autoplot(sweep, against = "z"),
               "'against' must name one point column of the result: wavelength, angle, psi",
               fixed = TRUE)
})

test_that("a Mueller-level result is drawn as its power fractions or its matrices", {
  result <- solve_4x4(uniaxial_stack(eps_o = c(1, 2.1, 2.25, 1), thickness = c(0, 0.3, 1000, 0),
                                     coherent = c(TRUE, TRUE, FALSE, TRUE)),
                      angle = seq(0, 1.2, 0.2), wavelength = 0.6328)
  lines <- built_and_drawn(ggplot2::autoplot(result))$data[[1]]
  # One line per power fraction, in the order Rp, Rs, Tp, Ts.
  expect_identical(length(unique(lines$group)), 4L)
  for (g in 1:4) {
    q <- c("Rp", "Rs", "Tp", "Ts")[g]
    expect_equal(lines$x[lines$group == g], result$angle, info = q)
    expect_equal(lines$y[lines$group == g], result[[q]], info = q)
  }
  # The matrices: the sixteen entries in their own panels, one colour per
  # direction, as mueller() gives them.
  built <- built_and_drawn(ggplot2::autoplot(result, which = "mueller",
                                             direction = "transmission"))
  expect_identical(nrow(built$layout$layout), 16L)
  expect_equal(sort(built$data[[1]]$y), sort(as.vector(mueller(result)$transmission)))
  expect_error(ggplot2::autoplot(result, which = "jones"), "'which' must be one of")
})

test_that("Delta lines are broken where Delta wraps round, not drawn across", {
  e <- ellipsometry(oxide_on_silicon(0.5), angle = seq(40, 85, 1), wavelength = 0.6328,
                    angle_unit = "deg")
  expect_gt(max(abs(diff(e$Delta_pp))), 300)
  lines <- ggplot2::ggplot_build(ggplot2::autoplot(e))$data[[1]]
  delta <- lines[lines$PANEL == 2, ]
  expect_gt(length(unique(delta$group)), 1)
  for (g in unique(delta$group)) {
    expect_lt(max(abs(diff(delta$y[delta$group == g])), 0), 180)
  }
  # Every point of the sweep is on a line, Psi in one piece.
  expect_equal(sort(delta$y), sort(e$Delta_pp))
  expect_identical(length(unique(lines$group[lines$PANEL == 1])), 1L)
})

test_that("a conoscopic map is drawn as its cells, its colour scale never clamped", {
  tilted <- uniaxial_stack(eps_o = c(1, 1.52^2, 1), eps_e = c(1, 1.72^2, 1),
                           theta = c(0, 0.4, 0), phi = c(0, 1, 0), thickness = c(0, 10, 0))
  map <- conoscope(tilted, 0.55, n_angle = 5, n_azimuth = 12, method = "2x2", polariser = 0.3)
  cells <- calvera_long(map, angle_unit = "deg")
  built <- ggplot2::ggplot_build(ggplot2::autoplot(map))
  rects <- built$data[[1]]
  expect_equal(rects$xmin, cells$azimuth_min)
  expect_equal(rects$xmax, cells$azimuth_max)
  expect_equal(rects$ymin, cells$angle_min)
  expect_equal(rects$ymax, cells$angle_max)
  fill <- built$plot$scales$get_scales("fill")
  expect_equal(fill$get_limits(), c(0, 1))
  # The polariser and analyser diameters, in degrees.
  directions <- built$data[[2]]
  expect_equal(sort(directions$x), sort(c(0.3, 0.3 + pi, 0.3 + pi / 2, 0.3 + 3 * pi / 2) *
                                          180 / pi))
  map$transmission[2, 3] <- 1.5
  fill <- ggplot2::ggplot_build(ggplot2::autoplot(map))$plot$scales$get_scales("fill")
  expect_equal(fill$get_limits(), c(0, 1.5))
})

test_that("a field profile is drawn with its interfaces, absorption with each film", {
  two_films <- uniaxial_stack(eps_o = c(2.25, -11.6 + 1.2i, 2.3 + 0.1i, 1),
                              thickness = c(0, 0.03, 0.2, 0))
  profile <- field_profile(two_films, angle = 0.7, wavelength = 0.6328)
  built <- ggplot2::ggplot_build(ggplot2::autoplot(profile))
  layers <- vapply(built$plot$layers, function(l) class(l$geom)[1], character(1))
  expect_identical(layers, c("GeomRect", "GeomVline", "GeomLine"))
  expect_equal(built$data[[1]]$xmin, c(0, 0.03))
  expect_equal(built$data[[1]]$xmax, c(0.03, 0.23))
  expect_equal(built$data[[2]]$xintercept, attr(profile, "interfaces"))
  expect_equal(built$data[[3]]$y, profile$E2[order(profile$z)])

  a <- absorption(two_films, angle = seq(0, 1.2, 0.2), wavelength = 0.6328)
  built <- ggplot2::ggplot_build(ggplot2::autoplot(a))
  lines <- built$data[[1]]
  expect_identical(length(unique(lines$group)), 4L)
  expect_equal(sort(lines$y), sort(c(a$absorbed, a$R[a$layer == 2], a$T[a$layer == 2])))
  expect_identical(levels(built$plot$data$quantity),
                   c("absorbed in layer 2", "absorbed in layer 3", "R", "T"))
})

test_that("a fit is drawn as its data and the model between them", {
  model <- function(p, wavelength) oxide_on_silicon(p$d)
  angles <- c(50, 60, 70, 80)
  truth <- ellipsometry(oxide_on_silicon(0.5), angle = angles, wavelength = 0.6328,
                        angle_unit = "deg")
  data <- data.frame(wavelength = 0.6328, angle = angles,
                     Psi = truth$Psi_pp + c(0.01, -0.01, 0.02, 0),
                     Delta = truth$Delta_pp + c(-0.02, 0.03, 0, 0.01))
  fit <- fit_stack(model, data, start = c(d = 0.49), unit = "um", angle_unit = "deg",
                   uncertainty = c(Psi = 0.02, Delta = 0.05))
  built <- ggplot2::ggplot_build(ggplot2::autoplot(fit))
  layers <- vapply(built$plot$layers, function(l) class(l$geom)[1], character(1))
  expect_identical(layers, c("GeomLine", "GeomErrorbar", "GeomPoint"))
  points <- built$data[[3]]
  wrap <- function(d) d - 360 * ceiling((d - 180) / 360)
  expect_equal(points$y, c(data$Psi, wrap(data$Delta)))
  expect_equal(points$x, rep(angles, 2))
  # The model on a fine grid over the measured angles: it passes near the
  # data and each piece of its Delta line stays on one side of the wrap.
  model_lines <- built$data[[1]]
  expect_equal(range(model_lines$x), range(angles))
  psi_line <- model_lines[model_lines$PANEL == 1, ]
  expect_equal(stats::approx(psi_line$x, psi_line$y, angles)$y, data$Psi, tolerance = 1e-3)
  delta_line <- model_lines[model_lines$PANEL == 2, ]
  for (g in unique(delta_line$group)) {
    expect_lt(max(abs(diff(delta_line$y[delta_line$group == g])), 0), 180)
  }
})
