// A small built-in vocabulary for the name finder: common first names and surnames, and cities.

export const FIRST_NAMES: ReadonlySet<string> = new Set([
  // German
  'Max', 'Anna', 'Thomas', 'Maria', 'Michael', 'Julia', 'Andreas', 'Stefan', 'Sabine', 'Peter', 'Klaus', 'Petra',
  'Jürgen', 'Monika', 'Lukas', 'Lena', 'Felix', 'Laura', 'Jonas', 'Sophie', 'Paul', 'Emma', 'Leon', 'Mia', 'Tobias',
  'Katharina', 'Florian', 'Christina', 'Markus', 'Claudia', 'Wolfgang', 'Ursula', 'Helga', 'Dieter', 'Birgit', 'Uwe',
  'Karin', 'Frank', 'Susanne', 'Matthias', 'Heike', 'Sebastian', 'Johanna', 'Niklas', 'Hannah', 'Moritz', 'Greta',
  // English
  'John', 'Emily', 'James', 'Mary', 'Robert', 'Patricia', 'David', 'Jennifer', 'William', 'Linda', 'Elizabeth',
  'Richard', 'Susan', 'Joseph', 'Jessica', 'Daniel', 'Sarah', 'Matthew', 'Karen', 'Oliver', 'Charlotte', 'George',
  'Amelia', 'Harry', 'Olivia', 'Jack', 'Isla', 'Emma', 'Noah', 'Sophia', 'Liam', 'Grace', 'Henry', 'Alice', 'Edward',
  'Lucy', 'Samuel', 'Chloe', 'Benjamin', 'Hannah', 'Anthony', 'Rachel', 'Mark', 'Helen', 'Steven', 'Laura',
]);

export const SURNAMES: ReadonlySet<string> = new Set([
  // German
  'Müller', 'Schmidt', 'Schneider', 'Fischer', 'Weber', 'Meyer', 'Wagner', 'Becker', 'Schulz', 'Hoffmann', 'Koch',
  'Richter', 'Klein', 'Wolf', 'Schröder', 'Neumann', 'Schwarz', 'Braun', 'Zimmermann', 'Mustermann', 'Musterfrau',
  'Krüger', 'Hofmann', 'Hartmann', 'Lange', 'Werner', 'Krause', 'Lehmann', 'Schmitz', 'Maier', 'Köhler', 'Huber',
  // English
  'Smith', 'Johnson', 'Williams', 'Brown', 'Jones', 'Miller', 'Davis', 'Wilson', 'Taylor', 'Anderson', 'Moore',
  'Jackson', 'White', 'Harris', 'Clark', 'Lewis', 'Walker', 'Hall', 'Young', 'King', 'Wright', 'Green', 'Baker',
  'Evans', 'Roberts', 'Turner', 'Phillips', 'Campbell', 'Parker', 'Collins', 'Stewart', 'Morris', 'Cooper',
]);

export const CITIES: readonly string[] = [
  'Berlin', 'Hamburg', 'München', 'Köln', 'Frankfurt am Main', 'Frankfurt', 'Stuttgart', 'Düsseldorf', 'Leipzig',
  'Dortmund', 'Essen', 'Bremen', 'Dresden', 'Hannover', 'Nürnberg', 'Bonn', 'Mannheim', 'Wien', 'Zürich', 'Bern',
  'Graz', 'Salzburg', 'Basel', 'London', 'Manchester', 'Birmingham', 'Liverpool', 'Leeds', 'Glasgow', 'Edinburgh',
  'Bristol', 'Dublin', 'New York', 'Boston', 'Chicago', 'Los Angeles', 'San Francisco', 'Seattle', 'Paris', 'Madrid',
  'Rome', 'Amsterdam', 'Vienna', 'Munich', 'Cologne', 'Brussels',
];
