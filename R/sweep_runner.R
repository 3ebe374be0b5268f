# The sweep runner: one loop for every sweep of the package's solvers.
#
# A solver describes its sweep as a kernel (sweep_kernel()): a routine that
# computes points [first, first + count) of the sweep into preallocated
# result columns and a per-point status vector, the inputs it reads (some
# of them one value per point), the columns it fills and a rough cost per
# point. The runner allocates the columns once, cuts the sweep into blocks,
# calls the routine block after block (or hands pieces of the sweep to
# futures, see distributed.R), and collects the statuses. Between two blocks
# R sees a pending user interrupt and reports progress; every block is sized
# from the measured cost of the earlier ones to take about `block_seconds`,
# so that an interrupt stops a sweep that quickly, whatever its size.
#
# The routines fill the columns in place (.Call passes the vectors, not
# copies), so the columns allocated here are the ones the solver returns:
# they must not be bound anywhere else while the sweep runs.

# Wall-clock seconds that one block aims at.
block_seconds <- 0.1
# The first block, sized from a guessed cost, aims lower, so that a guess
# that is too optimistic still gives a short first block.
first_block_seconds <- 0.02
# State of the session: the number of cores, asked for once (the query reads
# system files and takes milliseconds).
runner_state <- new.env(parent = emptyenv())

available_cores <- function() {
  cores <- runner_state$cores
  if (is.null(cores)) {
    cores <- parallel::detectCores()
    if (is.na(cores) || cores < 1) cores <- 1L
    cores <- as.integer(cores)
    runner_state$cores <- cores
  }
  cores
}

# How many threads a block may run on, for sizing blocks only: the number
# of threads the block routines use is the library's to decide from the
# user's `threads` (0: one per hardware thread, never more than the points
# of the block), which the runner passes on as it is.
parallel_width <- function(threads) {
  if (threads == 0L) available_cores() else threads
}

# A sweep as the runner sees it.
#   routine           function(inputs, columns, status, first, count, threads)
#                     computing points [first, first + count) into `columns`
#                     and `status`, returning the tally of the block's status
#                     codes (block_tally(): singular points, points without
#                     working memory, the largest other code)
#   inputs            named list of the routine's inputs
#   per_point         names of the inputs that hold one value per point
#   columns           named character vector: result columns and their types
#   layers            the number of layers, for messages
#   work_per_point    relative cost of one point (the number of layers + 1)
#   seconds_per_work  a first guess at the seconds that one unit of work
#                     takes on one thread, replaced by measurement
#   label             the solver's name in messages
sweep_kernel <- function(routine, inputs, per_point, columns, layers, work_per_point,
                         seconds_per_work, label) {
  list(routine = routine, inputs = inputs, per_point = per_point, columns = columns,
       layers = layers, work_per_point = work_per_point, seconds_per_work = seconds_per_work,
       label = label)
}

sweep_length <- function(kernel) length(kernel$inputs[[kernel$per_point[1]]])

# New result columns of n elements, not set: the block routines write every
# element of their blocks (a value, or NA where a point was not computed).
allocate_columns <- function(columns, n) {
  .Call(C_calvera_r_new_columns, columns, n)
}

# Runs the sweep of `kernel` on up to `threads` threads (0: all cores), or
# in `distribute` pieces through the future framework (0: not distributed).
# Returns the filled columns (a named list), the per-point statuses and the
# number of singular points; stops with an error naming the sizes when the
# library could not get its working memory.
run_sweep <- function(kernel, threads, distribute, call) {
  block_points_option(call)
  n <- sweep_length(kernel)
  columns <- allocate_columns(kernel$columns, n)
  status <- integer(n)
  outcome <- if (distribute > 0) {
    run_distributed(kernel, columns, status, threads, distribute, call)
  } else {
    run_blocks(kernel, columns, status, threads)
  }
  if (!is.null(outcome$failure)) sweep_failure(kernel, outcome, call)
  list(columns = columns, status = status, singular = outcome$tally[1])
}

# The local loop over blocks. `report`, when given, is called with the
# number of points of each finished block (a progressor of the process that
# distributed the sweep); otherwise a sweep of more than one block creates
# its own progressor, which stays silent unless the user has enabled
# progressr handlers. Returns the summed tally and, if a block failed, the
# failing code with the block's size and thread count.
run_blocks <- function(kernel, columns, status, threads, report = NULL) {
  n <- length(status)
  work <- kernel$work_per_point
  seconds_per_work <- kernel$seconds_per_work
  fixed_points <- block_points_option()
  width <- parallel_width(threads)
  # A sweep that fits one block is computed in one call, without timing.
  single <- n * work * seconds_per_work
  if (is.null(fixed_points) && single <= block_seconds * width) {
    block <- kernel$routine(kernel$inputs, columns, status, 0, n, threads)
    if (!is.null(report)) report(amount = n)
    if (block[2] == 0 && block[3] == 0) return(list(tally = block))
    return(block_outcome(c(0, 0, 0), block, n, min(width, n)))
  }
  tally <- c(0, 0, 0)
  first <- 0
  target <- first_block_seconds
  last_count <- 0
  progress <- report
  while (first < n) {
    remaining <- n - first
    if (!is.null(fixed_points)) {
      count <- min(remaining, fixed_points)
    } else {
      count <- min(remaining, max(1, floor(target * width / (work * seconds_per_work))))
      # A measured cost far below the guess must not make one block jump to
      # the whole of a long sweep.
      if (last_count > 0) count <- min(count, 8 * last_count)
    }
    used <- min(width, count)
    started <- proc.time()[[3L]]
    block <- kernel$routine(kernel$inputs, columns, status, first, count, threads)
    elapsed <- proc.time()[[3L]] - started
    outcome <- block_outcome(tally, block, count, used)
    if (!is.null(outcome$failure)) return(outcome)
    tally <- outcome$tally
    first <- first + count
    last_count <- count
    # Blocks shorter than a few milliseconds time too coarsely to learn from.
    if (elapsed >= 0.005) seconds_per_work <- elapsed * used / (count * work)
    target <- block_seconds
    if (is.null(progress) && first < n && requireNamespace("progressr", quietly = TRUE)) {
      # Created here, in the loop's own frame, so that progressr closes it
      # when this function returns (also after an interrupt).
      progress <- progressr::progressor(steps = n)
    }
    if (!is.null(progress)) progress(amount = count)
  }
  list(tally = tally)
}

# The option calvera.block_points: NULL (blocks sized by time) or a whole
# number of points per block, 1 or more.
block_points_option <- function(call = NULL) {
  points <- getOption("calvera.block_points")
  if (is.null(points)) return(NULL)
  if (!is.numeric(points) || length(points) != 1 || !is.finite(points) || points < 1 ||
      points != round(points)) {
    stop(simpleError(paste0("option calvera.block_points must be one whole number of points ",
                            "per block, 1 or more, or NULL for blocks of about 0.1 s"), call))
  }
  as.double(points)
}

# The tally of a block's statuses, as the block routines of sweep_blocks.c
# return it: the number of points without a solution, the number of points
# without working memory, and the largest other code of the library (0 when
# there is none: a refusal of the whole call, which stops the sweep).
block_tally <- function(status) {
  singular <- status == status_code("singular")
  no_memory <- status == status_code("no_memory")
  other <- status[!(singular | no_memory | status == status_code("ok"))]
  c(sum(singular), sum(no_memory), if (length(other) > 0) max(other) else 0L)
}

# The tally after a block, or the failure of the block: the library's code
# of missing working memory or of the refusal, with the block's size and
# thread count for the message.
block_outcome <- function(tally, block, count, threads) {
  if (block[2] > 0 || block[3] > 0) {
    return(list(tally = tally,
                failure = if (block[2] > 0) status_code("no_memory") else block[3],
                count = count, threads = threads))
  }
  list(tally = tally + block)
}

sweep_failure <- function(kernel, outcome, call) {
  if (outcome$failure == status_code("no_memory")) {
    stop(simpleError(sprintf(
      paste0("the %s could not allocate its working memory for a stack of %.0f layers on ",
             "%d thread%s: free memory or use fewer threads ('threads')"),
      kernel$label, kernel$layers, outcome$threads, if (outcome$threads == 1) "" else "s"),
      call))
  }
  what <- if (outcome$failure == status_code("bad_stack")) "'stack'" else "the call"
  stop(simpleError(sprintf("the %s refused %s: %s", kernel$label, what,
                           status_sentence(outcome$failure)), call))
}

# A data frame over existing columns, without copying them (data.frame()
# would check and may duplicate every column).
new_data_frame <- function(columns, n) {
  attributes(columns) <- list(names = names(columns), class = "data.frame",
                              row.names = c(NA_integer_, -as.integer(n)))
  columns
}

# The warning of a sweep with singular points: up to five of them by angle,
# azimuth offset and position, and how many there were.
singular_points_warning <- function(points, status, label, call) {
  rows <- which(status == status_code("singular"))
  shown <- utils::head(rows, 5)
  where <- sprintf("angle %s (psi %s, point %d)",
                   format_angles(points$given_angle[shown], points$unit),
                   format_angles(points$given_psi[shown], points$unit), shown)
  # The points of a sweep over several wavelengths carry their wavelength.
  if (!is.null(points$column) && max(points$column) > 1) {
    where <- paste0(format_wavelengths(points$given_wavelength[shown], points$wavelength_unit),
                    ", ", where)
  }
  more <- ""
  if (length(rows) > length(shown)) {
    more <- sprintf(" and %d more", length(rows) - length(shown))
  }
  how_many <- if (length(rows) == 1) "" else sprintf("%d sweep points: ", length(rows))
  warning(simpleWarning(sprintf(
    "the %s met a singular matrix at %s%s%s; %s NA", label, how_many,
    paste(where, collapse = ", "), more,
    if (length(rows) == 1) "that row is" else "those rows are"), call))
}

#' Long sweeps: threads, interrupts, progress, memory and several machines
#'
#' [solve_4x4()], [solve_2x2()], [conoscope()], [ellipsometry()] (given a
#' stack) and [absorption()] compute their sweep points independently of one
#' another, and share one way of running them.
#'
#' @section Threads:
#' `threads` sets the most threads a sweep runs on; 0, the default unless
#' the option `calvera.threads` says otherwise, means one per hardware
#' thread. The library decides the number within that (never more threads
#' than points, nor more than 256). Every number of threads gives the same
#' bits.
#'
#' @section Interrupts and progress:
#' A sweep is computed in blocks of about a tenth of a second each, sized
#' from the measured speed of the earlier blocks. Between two blocks R acts
#' on a user interrupt (Ctrl-C, Esc) and reports progress, so a sweep stops
#' within a fraction of a second, leaving the session as it was; a block is
#' never shorter than one point, so a stack so large that one point takes
#' longer than that stops after that point. Progress is reported through
#' the progressr package (when it is installed) and shows only where the
#' user asks for it, for example with `progressr::handlers(global = TRUE)`
#' once per session or around one call with `progressr::with_progress()`,
#' in scripts run by `Rscript` as in interactive sessions: progressr draws
#' nothing outside an interactive session unless its option
#' `progressr.enable` is `TRUE`, so loading calvera sets that option to
#' `TRUE` when it is unset (`options(progressr.enable = FALSE)`, set before
#' or after, keeps every bar away).
#'
#' @section Warnings:
#' The solvers print nothing. Points at which the four-by-four solver meets
#' a singular matrix come back as rows of `NA`, with one warning per call
#' that names up to five of them and how many there were; it can be
#' silenced with [suppressWarnings()].
#'
#' @section Memory:
#' A sweep allocates its result once and fills it in place: its memory is
#' about the size of the result (200 bytes per point for [solve_4x4()], 100
#' for [solve_2x2()], some 50 bytes per point and film for [absorption()])
#' plus a scratch buffer of at most 48 MiB. The size is
#' checked before anything is allocated: a sweep of more than
#' 2,147,483,647 points (the most rows of a data frame), or one that needs
#' more memory than the system can give (on Linux, `MemAvailable` of
#' `/proc/meminfo`, or the option `calvera.memory_limit` in bytes), is
#' refused at once with the size it needs. If the library cannot get its
#' own working memory, the call stops with an error that says so.
#'
#' @section Several processes or machines:
#' With `distribute = TRUE` the sweep is cut into one piece per worker of
#' the plan set with [future::plan()], and the pieces are computed as
#' futures through future.apply (installed separately, as are future and,
#' for cluster schedulers, future.batchtools); `distribute = k` cuts it into
#' `k` pieces. Each worker needs calvera installed and runs its piece on
#' `threads` threads of its own machine (0: all its cores; on one machine
#' with several workers, give each a share). The result has the bits of a
#' local sweep. The option `calvera.distribute` sets the default.
#'
#' @section Options:
#' \describe{
#'   \item{`calvera.threads`}{default of `threads` (0: one per core).}
#'   \item{`calvera.distribute`}{default of `distribute` (`FALSE`).}
#'   \item{`calvera.block_points`}{a fixed number of points per block
#'     instead of blocks sized by time.}
#'   \item{`calvera.memory_limit`}{bytes a sweep may use, instead of the
#'     memory the system reports as available.}
#' }
#' @examples
#' film <- uniaxial_stack(eps_o = c(1, 2.4, 2.25), eps_e = c(1, 2.9, 2.25),
#'                        theta = c(0, 0.7, 0), thickness = c(0, 0.5, 0))
#' angles <- seq(0, 1.4, length.out = 2000)
#' one <- solve_4x4(film, angle = angles, wavelength = 0.6, threads = 1)
#' two <- solve_4x4(film, angle = angles, wavelength = 0.6, threads = 2)
#' identical(one, two)
#' \dontrun{
#' # Progress bars for every long sweep of the session.
#' progressr::handlers(global = TRUE)
#'
#' # Two background R sessions on this machine, two threads each.
#' future::plan(future::multisession, workers = 2)
#' map <- solve_2x2(film, angle = rep(angles, 1000), psi = rep(seq(0, 6, length.out = 1000),
#'                  each = 2000), wavelength = 0.6, threads = 2, distribute = TRUE)
#' future::plan(future::sequential)
#' }
#' @name calvera_sweeps
NULL
