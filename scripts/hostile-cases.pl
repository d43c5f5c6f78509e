#!/usr/bin/perl
# Writes the damaged and hostile inputs that scripts/test-windows.sh hands to both builds'
# kvrend, and prints one case a line: its name, then the command's arguments, tab-separated.
# The inputs are the fuzz seeds (records, descriptions, pictures and escape runs) and a table of
# damaged private records.
#   scripts/hostile-cases.pl SOURCE_DIR OUT_DIR DEFAULT_STORED_RECORD
use strict;
use warnings;
use Compress::Zlib qw(compress);
use File::Basename qw(basename);
use JSON::PP;

my ($source, $out, $default_record) = @ARGV;
die "usage: hostile-cases.pl SOURCE_DIR OUT_DIR DEFAULT_STORED_RECORD\n" unless defined $default_record;
my $corpus = "$source/fuzz/corpus";
my $json = JSON::PP->new->canonical->pretty;

sub slurp {
  my ($path) = @_;
  open(my $f, '<:raw', $path) or die "$path: $!\n";
  local $/;
  my $bytes = <$f>;
  return defined $bytes ? $bytes : '';
}
sub spew {
  my ($name, $bytes) = @_;
  my $path = "$out/$name";
  open(my $f, '>:raw', $path) or die "$path: $!\n";
  print $f $bytes;
  close($f) or die "$path: $!\n";
  return $path;
}
sub case { print join("\t", @_), "\n"; }
sub seeds { my ($target) = @_; return sort glob("$corpus/$target/*"); }

# Records: the request seeds without their first byte (the fuzz target's choice of request),
# the holder's seeds as they stand.
my @records;
for my $target ('convert_fuzz', 'devmode_request_fuzz') {
  push @records, ["$target-" . basename($_), substr(slurp($_), 1)] for seeds($target);
}
push @records, ['holder_fuzz-' . basename($_), slurp($_)] for seeds('holder_fuzz');

# The damaged-record table: noise, a stored signature on noise, a zeroed stream, a stream that
# inflates far past a record, a short stream, cut and overlong records and nothing at all.
srand(7);
my $noise = join('', map { chr(int(rand(256))) } 1 .. 5096);
my $stored = slurp($default_record);
my $head = substr($stored, 0, 12);
my $zeroed = $head . ("\0" x (5096 - 12));
sub stream_record {
  my ($inflated) = @_;
  my $z = compress($inflated, 6);
  return substr($head . $z . ("\0" x 5096), 0, 5096);
}
push @records,
  ['noise', $noise],
  ['vxui-on-noise', substr($noise, 0, 4) . 'IUXV' . substr($noise, 8)],
  ['zeroed-stream', $zeroed],
  ['inflates-to-40000', stream_record("\0" x 40000)],
  ['inflates-to-100', stream_record("\0" x 100)],
  ['truncated', substr($stored, 0, 700)],
  ['overlong', $stored . $noise],
  ['empty', ''];
for my $r (@records) {
  my ($name, $bytes) = @$r;
  my $path = spew("record-$name", $bytes);
  case("devmode validate $name", 'devmode', 'validate', $path, '-o', '-');
  case("devmode convert $name", 'devmode', 'convert', $path, '-o', '-');
  case("devmode show $name", 'devmode', 'show', $path);
}

# Descriptions (without the fuzz target's choice byte): each seed whole and cut in half.
for my $seed (seeds('descriptions_fuzz')) {
  my $name = basename($seed, '.json');
  my $text = substr(slurp($seed), 1);
  my $whole = spew("description-$name.json", $text);
  my $half = spew("half-$name.json", substr($text, 0, int(length($text) / 2)));
  if ($name =~ /^queue/) {
    case("machine show $name", 'machine', 'show', $whole);
    case("machine check half $name", 'machine', 'check', $half);
  } else {
    case("print $name", 'print', '--job', $whole, '-o', '-');
    case("print half $name", 'print', '--job', $half, '-o', '-');
  }
}

# The example machine with its clock stopped, for jobs whose records carry the time.
my $machine = $json->decode(slurp("$source/examples/queue-default.json"));
$machine->{user}{now} = '2024-03-14T09:45:00Z';
my $fixed = spew('machine-fixed-clock.json', $json->encode($machine));

# Pictures: each seed (without the fuzz target's two size bytes), whole and cut, on a page.
sub picture_job {
  my ($name, $png) = @_;
  my $file = spew("$name.png", $png);
  my $job = {document => "Picture $name", pages => [{lines => ['picture'],
    images => [{png => basename($file), x => 300, y => 300, width => 64, height => 48}]}]};
  return spew("job-$name.json", $json->encode($job));
}
for my $seed (seeds('png_fuzz')) {
  my $name = basename($seed);
  my $png = substr(slurp($seed), 2);
  case("print png $name", 'print', '--machine', $fixed, '--job', picture_job("png-$name", $png),
    '-o', '-');
  case("print png cut $name", 'print', '--machine', $fixed, '--job',
    picture_job("png-cut-$name", substr($png, 0, int(length($png) / 2))), '-o', '-');
}

# Escape runs: each seed's calls (escape choice, output size, input size, input) on a page.
my @escapes = (3880, 3881, 3882, 3883, 3884, 3885, 3900, 3903, 8, 4096);
for my $seed (seeds('escape_fuzz')) {
  my $name = basename($seed);
  my $bytes = substr(slurp($seed), 1);
  my @calls;
  while (length($bytes) >= 5 && @calls < 8) {
    my ($choice, $outSize, $inSize) = unpack('C v v', $bytes);
    $inSize = length($bytes) - 5 if $inSize > length($bytes) - 5;
    push @calls, {escape => $escapes[$choice % @escapes],
      input => unpack('H*', substr($bytes, 5, $inSize)), outputSize => $outSize};
    $bytes = substr($bytes, 5 + $inSize);
  }
  my $job = {document => 'Report', pages => [{lines => ['escapes'], escapes => \@calls}]};
  case("print escapes $name", 'print', '--machine', $fixed, '--annotate', '--job',
    spew("job-escapes-$name.json", $json->encode($job)), '-o', '-');
}
