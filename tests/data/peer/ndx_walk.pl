# Walks a dBASE III index from its first key to its last as the peer reads
# it and prints key|record for each entry.
use strict;
use warnings;
use XBase::Index;

my $index = XBase::Index->new($ARGV[0]) or die XBase::Index->errstr;
$index->prepare_select;
while (my ($key, $record) = $index->fetch) {
  print "$key|$record\n";
}
